/*
 * Sends a keep-alive and turns its outcome into candidate-list and authentication state. One class
 * serves two exchanges, told apart by is_self_check(): an ordinary keep-alive ends with an answer
 * or a time-out, a self-check normally ends in check_recursion or a time-out. on_param_set picks
 * the retransmission schedule before anything is sent.
 */
#include "transaction/LocalKeepAlive.h"

#include "Globals.h"
#include "ResultCode.h"
#include "node/Client.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/ClientSteps.h"
#include "transaction/RemoteKeepAlive.h"
#include "transaction/TransactionMgr.h"
#include "transport/Transport.h"

namespace VYNFramework {

void Local_Keep_Alive::on_param_set(VYN_Param* param) {
    // A self-check leaves here and keeps the schedule its parameter already has.
    if (param == nullptr || param->get_self_check() != 0) return;
    const int32_t timeout = m_mgr->get_keepalive_timeout();
    LocalNode* node = LocalNode::instance();
    if (node != nullptr && node->get_transaction_timer_mode() == STEP) {
        param->build_step_schedule(timeout);
    } else {
        param->build_average_schedule(timeout);
    }
}

int Local_Keep_Alive::check_state(LocalNode* node) {
    if (node == nullptr) return NULL_POINTER;
    // The || binds tighter than ?:, so a self-check passes in any node state, while a keep-alive
    // needs PCONNECTED.
    return is_self_check() || node->get_state() == PCONNECTED ? SUCCESS : INVALID_STATE;
}

int Local_Keep_Alive::excute() {
    if (is_self_check()) log(9, "Self-checking begin");
    if (m_message == nullptr) return NULL_POINTER;
    const int result =
        VYNProtocolImp::instance()->keep_alive(m_message, m_param->get_transaction_id());
    if (result != SUCCESS) return result;
    encode_request();
    return send(flood_mode());
}

int Local_Keep_Alive::on_response_ack(VYNPMessage* message) {
    const int result = Transaction::on_response_ack(message);
    // A forced logoff ends here, before the answering peer could be added as a candidate.
    if (result == FORCE_LOGOFF) {
        delete this;
        return FORCE_LOGOFF;
    }
    if (message != nullptr) {
        if (Client* client = Client::installed()) {
            client->add_candidate_sn(message->peer_info, true, true);
        }
    }
    delete this;
    return message ? SUCCESS : NULL_POINTER;
}

int Local_Keep_Alive::on_ack(VYNPMessage*) {
    return SUCCESS;
}

int Local_Keep_Alive::check_recursion() {
    if (!is_self_check()) return Transaction::check_recursion();
    // The base version is named explicitly because this class's own on_ack does nothing.
    Transaction::on_ack(nullptr);
    log(9, "Self-checking success");
    delete this;
    return SUCCESS;
}

int Local_Keep_Alive::handle_timeout() {
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return send(flood_mode());
    if (Client* client = Client::installed()) {
        // A silent self-check concerns the node's own socket, so it goes to the application as an
        // error; a silent super node only loses its place in the candidate list. Both clear the
        // authenticated flag below.
        if (is_self_check()) {
            log(0, "Self-checking failed");
            report_app_error(*client, *this,
                             g_transport.is_network_down() ? SOCKET_ERROR : FATAL_ERROR);
        } else {
            client->delete_cp(m_param->get_ip().c_str(), static_cast<uint16_t>(m_param->get_port()),
                              m_param->get_transport());
        }
        client->set_authenticated(false);
    }
    delete this;
    return TIMEOUT;
}

}  // namespace VYNFramework
