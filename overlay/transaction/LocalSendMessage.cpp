/*
 * Carries one custom message from request to outcome. excute encodes the request and either serves
 * a local target on the spot or sends it; after that an answer or the time-out ends the object.
 * All outcomes go through report_success or report_failure, which do nothing once the parameter's
 * callback is null. A 302 uses this: redirect passes the callback to a replacement transaction and
 * clears it here, so the two never both report.
 */
#include "transaction/LocalSendMessage.h"

#include <cstring>

#include "Globals.h"
#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/LocalNode.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/CustomMessagePeer.h"
#include "transaction/OneShotTransaction.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

constexpr uint16_t kSendOk = 200;
constexpr uint16_t kSendRedirect = 302;
// Capacity offered to OnMessage for its reply during local delivery.
constexpr int kReplySize = 1400;

}  // namespace

int Local_Send_Message::check_state(LocalNode* node) {
    return require_connected(node);
}

// Picks the id the application knows. A first transaction with id 7 and original id 0 reports 7; a
// replacement with id 9 and original id 7 also reports 7.
uint32_t Local_Send_Message::reported_id() const {
    const VYN_Param_Custom_Message* param = get_param();
    return param->get_ori_transaction_id() != 0 ? param->get_ori_transaction_id()
                                                : param->get_transaction_id();
}

void Local_Send_Message::report_failure() {
    VYN_Param_Custom_Message* param = get_param();
    // A null callback means there is nobody to tell, or that redirect has already given the report
    // away.
    if (param == nullptr || param->get_callback() == nullptr) return;
    NodeName destination = message_destination(param->get_key());
    int message_id = param->get_message_id();
    bool proceed = false;
    log(9, "before OnSendMessageResponse");
    param->get_callback()->OnSendMessageResponse(&destination, nullptr, 0, reported_id(),
                                                 &message_id, nullptr, 0, true, &proceed);
    log(9, "after OnSendMessageResponse");
}

// The parameter must exist here, as only the callback is checked. The count of 1 passed below
// matches the single peer.
void Local_Send_Message::report_success(PeerAddress& peer, const char* reply, int length) {
    VYN_Param_Custom_Message* param = get_param();
    if (param->get_callback() == nullptr) return;
    NodeName destination = message_destination(param->get_key());
    int message_id = param->get_message_id();
    bool proceed = false;
    param->get_callback()->OnSendMessageResponse(&destination, &peer, 1, reported_id(), &message_id,
                                                 reply, length, true, &proceed);
}

bool Local_Send_Message::is_local_target(const std::string& ip, uint16_t port) {
    LocalNode* node = LocalNode::instance();
    if (node == nullptr || !node->is_local_address(ip.c_str(), port)) return false;
    log(9, "SendMsg to local %s:%d", ip.c_str(), port);
    return true;
}

// Stands in for both ends of the exchange: the sender's callback hears success first, then the
// application receives the message as if from a peer. With no UDP socket the node's own address is
// reported as an empty ip and port 0. The caller still owns the object and deletes it afterwards.
void Local_Send_Message::deliver_locally() {
    VYN_Param_Custom_Message* param = get_param();
    LocalNode* node = LocalNode::instance();
    std::string ip;
    uint16_t port = 0;
    if (SocketImplement* socket = g_transport.get_socket(UDP)) {
        ip = socket->get_local_ip();
        port = socket->get_local_port();
    }
    const std::string name = node ? node->get_user_name() : "";
    PeerAddress self = message_peer(name.c_str(), name.size(), ip, port);
    report_success(self, "", 0);
    IDHTApplication* application = node ? node->get_application() : nullptr;
    if (application == nullptr) return;
    // The application's reply has nobody to go to.
    char reply[kReplySize] = {};
    // Goes in as the buffer's capacity; whatever OnMessage writes back is discarded.
    int reply_length = kReplySize;
    bool send_reply = false;
    const std::string& text = param->get_data();
    application->OnMessage(param->get_message_id(), text.c_str(), static_cast<int>(text.size()),
                           reply, &reply_length, &send_reply, &self);
}

int Local_Send_Message::excute() {
    VYN_Param_Custom_Message* param = get_param();
    if (m_message == nullptr) {
        report_failure();
        return NULL_POINTER;
    }
    const int built = VYNProtocolImp::instance()->send_message(
        param->get_key().c_str(), param->get_data().c_str(), m_message, param->get_transaction_id(),
        param->get_message_id());
    // The request is built before the target is looked at, so a message that cannot be built fails
    // for a local target too.
    if (built != SUCCESS) {
        report_failure();
        return built;
    }
    encode_request();
    if (is_local_target(param->get_ip(), static_cast<uint16_t>(param->get_port()))) {
        deliver_locally();
        // Local delivery is complete and no answer will arrive to end the transaction, so it is
        // deleted here.
        delete this;
        return SUCCESS;
    }
    return send(flood_mode());
}

// Starts a new transaction toward the next hop and leaves this one to be deleted by
// on_response_ack. Every refusal before the new send reports the failure with the callback still
// in place.
void Local_Send_Message::redirect(const VYNPMessage& message) {
    Client* client = Client::installed();
    if (message.extra_peers.empty() || client == nullptr) {
        log(1, "302 without peer info");
        report_failure();
        return;
    }
    const peerinfo& hop = message.extra_peers.front();
    int index = 0;
    if (client->get_prefer_address(hop.addresses, &index) != SUCCESS) {
        log(1, "302 without peer addr info");
        report_failure();
        return;
    }
    VYN_Param_Custom_Message* param = get_param();
    // The count travels with the exchange: a first transaction has 0 and its replacement gets 1.
    // Once the count equals kMaxRedirects the next 302 is a failure, which stops super nodes that
    // point at each other from looping forever.
    const int redirects = param->get_redirects();
    if (redirects >= VYN_Param::kMaxRedirects) {
        log(1, "Redirected %d times,will not follow another", redirects);
        report_failure();
        return;
    }
    const address_entry& address = hop.addresses.entries[index];
    int message_id = param->get_message_id();
    // The replacement keeps reporting the first id of the exchange, however many hops it takes.
    unsigned id = reported_id();
    const std::string& text = param->get_data();
    const int result = client->send_msg_to_address(
        param->get_key().c_str(), address.ip, address.port, &message_id, text.c_str(),
        static_cast<int>(text.size()), param->get_callback(), param->get_flag() != 0, &id,
        redirects + 1);
    // An empty address has been reported by SendMsgToAddress itself; any other refusal has not.
    const bool reported_there = address.ip[0] == '\0' || address.port == 0;
    if (result != SUCCESS && !reported_there) {
        log(1, "Redirect to %s:%d failed:%s", address.ip, address.port, result_name(result));
        report_failure();
    }
    // Must follow the failure report above, which needs the callback. From here on this object is
    // silent, whether the replacement took the callback over or the refusal was reported.
    param->set_callback(nullptr);
}

int Local_Send_Message::on_response_ack(VYNPMessage* message) {
    const int base = Transaction::on_response_ack(message);
    // For these two codes the object ends without calling the callback.
    if (base == NOT_AUTHENTICATED || base == FORCE_LOGOFF) {
        delete this;
        return base;
    }
    if (message == nullptr) {
        report_failure();
        delete this;
        return NULL_POINTER;
    }
    log(9, "Local_Send_Message::on_response_ack responseACK:%d", message->status);
    // Has to be tested before the plain 200 below, or a reply that was not kept would be reported
    // as a success.
    if (message->status == kSendOk && message->attr36.oversized) {
        log(1, "Reply over %u bytes,not kept", type36_attr::kMaxValue);
        report_failure();
    } else if (message->status == kSendOk) {
        if (get_param()->get_callback() != nullptr) {
            const peerinfo& responder = message->peer_info;
            std::string ip;
            uint16_t port = 0;
            int index = 0;
            Client* client = Client::installed();
            // The address is optional: without a client or a preferred address the success is
            // still reported, with an empty ip and port 0.
            if (client != nullptr &&
                client->get_prefer_address(responder.addresses, &index) == SUCCESS) {
                ip = responder.addresses.entries[index].ip;
                port = responder.addresses.entries[index].port;
            }
            PeerAddress peer = message_peer(responder.name.text, name_length(responder), ip, port);
            const type36_attr& reply = message->attr36;
            // An answer without a reply gives the callback an empty text of length 0, not a null
            // pointer.
            const bool has_reply = reply.present;
            report_success(peer, has_reply ? reply.text1 : "",
                           has_reply ? static_cast<int>(reply.len1) : 0);
        }
    } else if (message->status == kSendRedirect) {
        redirect(*message);
    } else {
        report_failure();
    }
    delete this;
    return SUCCESS;
}

int Local_Send_Message::handle_timeout() {
    const int result = Transaction::handle_timeout();
    // CONTINUE means the schedule still has an interval left, so the request is repeated; any
    // other result ends the exchange as a failure.
    if (result == CONTINUE) return send(flood_mode());
    report_failure();
    delete this;
    return result;
}

}  // namespace VYNFramework
