/*
 * Runs the bootstrap exchange as hooks of Local_Join_Base. Sending moves the client to
 * PBOOTSTRAPSENT, and a good answer passes control to the client's on_bootstrap_response. A
 * failed, missing or late answer puts the client back to INITIAL.
 */
#include "transaction/LocalBootstrap.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/ClientSteps.h"

namespace VYNFramework {

std::string Local_Bootstrap::get_channel() const {
    // Numeric id 1234 gives "000000001234".
    return "00000000" + std::to_string(own_id());
}

int Local_Bootstrap::build(VYNPMessage* message, uint32_t id) {
    return VYNProtocolImp::instance()->bootstrap(message, id);
}

void Local_Bootstrap::before_send() {
    if (Client* client = Client::installed()) client->set_state(PBOOTSTRAPSENT);
}

void Local_Bootstrap::on_answer(Client& client, VYNPMessage& message) {
    log(9, "Local_Bootstrap::on_response_ack,rspcode = %d", message.status);
    // On SUCCESS the state is left as on_bootstrap_response set it.
    if (client.on_bootstrap_response(&message) != SUCCESS) client.set_state(INITIAL);
}

void Local_Bootstrap::on_missing_answer(Client& client) {
    client.set_state(INITIAL);
}

int Local_Bootstrap::expire() {
    if (Client* client = Client::installed()) {
        // Reported while this object still exists, since the report takes it as an argument.
        report_app_error(*client, *this, BOOTSTRAP_FAIL);
        ServiceHooks* hooks = ServiceHooks::instance();
        if (hooks) hooks->clear_publish_table();
        client->set_state(INITIAL);
        client->set_authenticated(false);
        if (hooks) hooks->uninit_presence();
        // Last: the join waiter finds the node already given up.
        post(own_id(), BOOTSTRAP_FAIL);
    }
    delete this;
    return TIMEOUT;
}

}  // namespace VYNFramework
