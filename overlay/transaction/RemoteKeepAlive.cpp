/*
 * Builds the 200 answer to a Keep-alive request and sends it again at each expiry until on_ack or
 * the time-out deletes the transaction.
 */
#include "transaction/RemoteKeepAlive.h"

#include "ResultCode.h"
#include "node/LocalNode.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"

namespace VYNFramework {

bool flood_mode() {
    LocalNode* node = LocalNode::instance();
    // Without a node the answer is true, so send uses its doubling count.
    return node == nullptr || node->get_transaction_retransmit_mode() == FLOOD;
}

int Remote_Keep_Alive::handle_timeout() {
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return send(flood_mode());
    delete this;
    return result;
}

int Remote_Keep_Alive::excute() {
    if (m_param == nullptr) return SUCCESS;
    VYNPMessage response;
    const int result = VYNProtocolImp::instance()->keep_alive_response(m_message, &response);
    if (result != SUCCESS) return result;
    encode_request(&response);
    return send(flood_mode());
}

// Unlike on_ack, this leaves the timer and the transaction as they are.
int Remote_Keep_Alive::on_response_ack(VYNPMessage*) {
    return SUCCESS;
}

int Remote_Keep_Alive::on_ack(VYNPMessage* message) {
    Transaction::on_ack(message);
    delete this;
    return SUCCESS;
}

int Remote_Keep_Alive::check_state(LocalNode*) {
    return SUCCESS;
}

}  // namespace VYNFramework
