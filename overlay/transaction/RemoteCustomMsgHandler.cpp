/*
 * Serves one received custom message on the engine's worker. excute reads the request into the
 * parameter, classify tells an ordinary message from a kick notice, the application hears the
 * result, and a 200 answer is encoded and sent. The encoded answer stays in the send buffer, so
 * the timer's repeats and a repeated request send it again without going through these steps. An
 * acknowledgement or the time-out then deletes the handler.
 */
#include "transaction/RemoteCustomMsgHandler.h"

#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/LevelLog.h"
#include "node/LocalNode.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/CustomMessagePeer.h"
#include "transaction/OneShotTransaction.h"

namespace VYNFramework {

int Remote_Custom_Msg_Handler::check_state(LocalNode* node) {
    return require_connected(node);
}

int Remote_Custom_Msg_Handler::parse_request() {
    // A request is read once; m_parsed is set only at the end, so a refused request would be
    // checked again on the next call.
    if (m_message == nullptr || m_parsed) return SUCCESS;
    const peerinfo& sender = m_message->peer_info;
    if (!sender.present || !sender.addresses.present || sender.addresses.count == 0) {
        return INVALID_PARAM;
    }
    log(9, "Recv msg got %d addr", sender.addresses.count);
    // Entry 0 is the choice when no client is installed; the count check above guarantees that it
    // exists.
    int index = 0;
    if (Client* client = Client::installed()) client->get_prefer_address(sender.addresses, &index);
    log(9, "Select the %dth address for get_info", index);
    VYN_Param_Custom_Message* param = get_param();
    // The answer goes back to the datagram's source; only the protocol is the sender's.
    param->set_transport(sender.addresses.entries[index].transport);
    const type36_attr& payload = m_message->attr36;
    if (payload.present) {
        // The explicit lengths keep zero bytes inside the key and the data, which a plain C string
        // would cut off.
        param->set_key(std::string(payload.text2, payload.len2));
        param->set_data(std::string(payload.text1, payload.len1));
        param->set_message_id(static_cast<int32_t>(payload.number));
    }
    m_parsed = true;
    return SUCCESS;
}

int Remote_Custom_Msg_Handler::classify() {
    const std::string& text = get_param()->get_data();
    if (is_kick_notice(text.data(), text.size())) {
        LocalNode* node = LocalNode::instance();
        const std::string& ip = get_param()->get_ip();
        const auto port = static_cast<uint16_t>(get_param()->get_port());
        if (node == nullptr || !node->is_super_node_address(ip.c_str(), port)) {
            log(1, "Kick notice from %s:%d,not a current super node,ignore", ip.c_str(), port);
            // With this code report_to_application makes neither callback, yet excute goes on to
            // build and send the 200 answer.
            return SHOULD_NOT_BE_HERE;
        }
    }
    ServiceHooks* hooks = ServiceHooks::instance();
    if (hooks == nullptr) return m_message ? SUCCESS : INVALID_PARAM;
    return hooks->on_custom_message(m_message);
}

void Remote_Custom_Msg_Handler::report_to_application(int code, char* reply, int* reply_length,
                                                      bool* send_reply) {
    VYN_Param_Custom_Message* param = get_param();
    const peerinfo* sender = m_message ? &m_message->peer_info : nullptr;
    PeerAddress from =
        message_peer(sender ? sender->name.text : nullptr, sender ? name_length(*sender) : 0,
                     param->get_ip(), static_cast<uint16_t>(param->get_port()));
    LocalNode* node = LocalNode::instance();
    IDHTApplication* application = node ? node->get_application() : nullptr;
    if (application != nullptr && code == USER_KICKED) {
        log(9, "Will report app err:%s", "USER_KICKED");
        bool processed = false;
        application->OnError(USER_KICKED, "USER_KICKED", 11, nullptr, &processed);
    } else if (application != nullptr && code == SUCCESS) {
        const std::string& text = param->get_data();
        log(9, "Will report message:%s", message_summary(text).c_str());
        application->OnMessage(param->get_message_id(), text.c_str(), static_cast<int>(text.size()),
                               reply, reply_length, send_reply, &from);
    }
    // Set even if no callback was made, so a later pass through excute does not report this
    // request again.
    m_reported = true;
}

int Remote_Custom_Msg_Handler::excute() {
    // A repeated request (our answer was lost) gets the answer already made, unchanged.
    if (m_send_length > 0) return send(flood_mode());
    if (const int parsed = parse_request(); parsed != SUCCESS) return parsed;
    char reply[kReplySize] = {};
    int reply_length = kReplySize;
    bool send_reply = false;
    const int code = classify();
    if (!m_reported) report_to_application(code, reply, &reply_length, &send_reply);
    const peerinfo* sender = m_message ? &m_message->peer_info : nullptr;
    VYNPMessage response;
    const int built = VYNProtocolImp::instance()->custom_message_response(
        m_message, &response, 200, reply, reply_length, sender ? sender->name.text : nullptr,
        sender ? static_cast<int>(name_length(*sender)) : 0);
    // When run made the call, any result but SUCCESS makes it delete the handler, so nothing is
    // sent.
    if (built != SUCCESS) return built;
    encode_request(&response);
    return send(flood_mode());
}

int Remote_Custom_Msg_Handler::on_ack(VYNPMessage* message) {
    // The base method stops the timer; after the delete the caller must not touch the handler.
    Transaction::on_ack(message);
    delete this;
    return SUCCESS;
}

int Remote_Custom_Msg_Handler::handle_timeout() {
    const int result = Transaction::handle_timeout();
    // CONTINUE means that the base has armed the next timer, so the answer goes out once more; any
    // other result ends the handler.
    if (result == CONTINUE) return send(flood_mode());
    delete this;
    return result;
}

}  // namespace VYNFramework
