/*
 * Runs the request and answer cycle that the joining transactions share: excute builds and sends,
 * handle_timeout repeats the send, and on_response_ack or expire ends the exchange. Derived
 * classes fill in the steps through build, before_send, on_answer and expire. Failures met here go
 * to the client's join-result queue.
 */
#include "transaction/LocalJoinBase.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "transaction/ClientSteps.h"
#include "transaction/RemoteKeepAlive.h"

namespace VYNFramework {

int Local_Join_Base::check_state(LocalNode*) {
    return SUCCESS;
}

uint32_t Local_Join_Base::own_id() const {
    return m_param ? m_param->get_transaction_id() : 0;
}

void Local_Join_Base::post(uint32_t id, int code) {
    // Without an installed client there is no queue, and the result is dropped.
    if (Client* client = Client::installed()) client->post_join_result(JoinResult{id, code, {}});
}

int Local_Join_Base::excute() {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    if (reboot_already_done(*client, *this)) return INVALID_STATE;
    const int result = build(m_message, own_id());
    // Nothing has been sent yet, so the waiter gets the code at once under id 0.
    if (result != SUCCESS) {
        client->set_authenticated(false);
        post(0, result);
        return result;
    }
    encode_request();
    before_send();
    return send(flood_mode());
}

int Local_Join_Base::on_response_ack(VYNPMessage* message) {
    Transaction::on_response_ack(message);
    Client* client = Client::installed();
    int result = SUCCESS;
    if (client == nullptr) {
        result = NULL_POINTER;
    } else if (reboot_already_done(*client, *this)) {
        result = SUCCESS;
    } else if (message == nullptr) {
        log(9, "ResponseACK message NULL");
        post(0, NULL_POINTER);
        on_missing_answer(*client);
        result = NULL_POINTER;
    } else {
        on_answer(*client, *message);
    }
    // Reached on every path, so on_answer and on_missing_answer must not delete the object;
    // expire() has to do it itself.
    delete this;
    return result;
}

int Local_Join_Base::handle_timeout() {
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return send(flood_mode());
    return expire();
}

}  // namespace VYNFramework
