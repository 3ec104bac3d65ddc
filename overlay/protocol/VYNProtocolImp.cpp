/*
 * Builds outgoing messages in place inside a VYNPMessage that the caller supplies; encoding and
 * sending happen elsewhere. A request passes through start_request, which checks the arguments,
 * resets the message and sets the header, after which the builder fills attribute slots. Answers
 * and acknowledgements copy their identifying fields from the received message instead. Attributes
 * must be filled after the reset, because the reset empties every slot. A builder that returns an
 * error may leave the message partly filled, so the caller must send it only after a 0 result.
 */
#include "protocol/VYNProtocolImp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Globals.h"
#include "ResultCode.h"
#include "node/LocalAddresses.h"
#include "node/LocalNode.h"
#include "protocol/VYNPMessage.h"
#include "src/sys/LazyInstance.h"
#include "transaction/LObject.h"
#include "transaction/VYNParam.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

LazyInstance<VYNProtocolImp> g_protocol_imp;

// Reset and the header of a request (class 0, version 1, hop 255).
void request_header(VYNPMessage& m, uint8_t method, uint32_t transaction_id, bool peer_flag) {
    // reset leaves most header fields untouched, so each one is assigned here. Without this a
    // message reused after an answer with status 200 would carry that status into the new request.
    m.reset();
    m.msg_class = CLASS_REQUEST;
    m.ack = false;
    m.spare_flag = false;
    m.peer_flag = peer_flag;
    m.status = 0;
    m.hop = kVynpHop;
    m.method = method;
    m.transaction_id = transaction_id;
    // Only the length is set. The id bytes must already be in the message, and they survive
    // because reset does not touch the ids.
    m.originator_id_length = node_id_length();
}

// The checks and header of a request: INVALID_PARAM without a message, NULL_POINTER without a
// local node (*node is then null); else 0 with the message reset to a request of `method`
// whose peer flag is the node's service-node flag.
int start_request(VYNPMessage* message, uint8_t method, uint32_t transaction_id, LocalNode** node) {
    *node = LocalNode::instance();
    // The message is tested before the node, so when both are missing the result is INVALID_PARAM.
    if (message == nullptr) return INVALID_PARAM;
    if (*node == nullptr) return NULL_POINTER;
    request_header(*message, method, transaction_id, (*node)->is_service_node());
    return SUCCESS;
}

// Reset and the header of an answer to `request`: its method, id and originator id; the local
// node id as responder id.
void answer_header(VYNPMessage& m, const VYNPMessage& request, int status, LocalNode& node) {
    // The request must be a different object from m: this reset would otherwise wipe the
    // attributes of the request, which custom_message_response still reads afterwards.
    m.reset();
    m.msg_class = CLASS_RESPONSE;
    m.ack = false;
    m.spare_flag = false;
    // Answers derive the flag from the lowest bit of the node type, whereas start_request asks
    // is_service_node().
    m.peer_flag = (node.get_node_type() & 1) != 0;
    m.status = static_cast<uint16_t>(status);
    m.hop = kVynpHop;
    m.method = request.method;
    m.transaction_id = request.transaction_id;
    // The length is forced into the array's range before it becomes a memcpy size. A stored length
    // of -3 copies nothing, and one above kMaxNodeIdLength copies exactly kMaxNodeIdLength bytes.
    const int32_t length = std::clamp(request.originator_id_length, 0, kMaxNodeIdLength);
    std::memcpy(m.originator_id, request.originator_id, static_cast<size_t>(length));
    m.originator_id_length = length;
    const int32_t own = param_id_length();
    // Zeroed first so that bytes beyond the copied id hold zeros and not the responder id of an
    // earlier use.
    std::memset(m.responder_id, 0, sizeof m.responder_id);
    std::memcpy(m.responder_id, node.get_local_id(nullptr), static_cast<size_t>(own));
    m.responder_id_length = node_id_length();
}

// A text into attribute 36's first (at most 1399 characters) or second (at most 99) text.
template <size_t N>
uint32_t copy_attr_text(char (&out)[N], const char* text, size_t limit) {
    // The scan is bounded by both the caller's limit and the array less one byte for the
    // terminator, so the source needs no NUL within the limit. With limit 5, "abcdefg" yields
    // "abcde" and returns 5. A null text gives an empty string and 0.
    const size_t length = text ? strnlen(text, std::min(limit, N - 1)) : 0;
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Overlong texts are cut without an error, so a builder that must refuse them has to check
// beforehand, as send_message does. The slot is marked present even when both texts are empty.
void set_payload(VYNPMessage& m, uint32_t number, const char* text1, size_t limit1,
                 const char* text2) {
    type36_attr& p = m.attr36;
    p.number = number;
    p.len1 = copy_attr_text(p.text1, text1, limit1);
    p.len2 = copy_attr_text(p.text2, text2, type36_attr::kMaxText2);
    p.present = true;
}

// The session sub-attribute of the peer info: cleared, then the text (at most 1400 bytes).
void set_session(VYNPMessage& m, const std::string& text) {
    auto& session = m.peer_info.session;
    session.clear();
    const size_t length = std::min(text.size(), static_cast<size_t>(session.kLimit));
    std::memcpy(session.data, text.data(), length);
    session.length = static_cast<int32_t>(length);
    session.present = true;
}

}  // namespace

VYNProtocolImp* VYNProtocolImp::instance() {
    // The constructor is private; the lambda can call it because it is written inside a member
    // function.
    return g_protocol_imp.get([] { return new VYNProtocolImp(); });
}

void VYNProtocolImp::release() {
    g_protocol_imp.release();
}

int VYNProtocolImp::bootstrap(VYNPMessage* message, uint32_t transaction_id) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_BOOTSTRAP, transaction_id, &node)) {
        return result;
    }
    // Replaces what start_request has just set: this request goes out with the peer flag clear and
    // a short all-zero originator id in place of the node's own id.
    message->peer_flag = false;
    std::memset(message->originator_id, 0, kBootstrapIdLength);
    message->originator_id_length = kBootstrapIdLength;
    set_payload(*message, static_cast<uint32_t>(node->get_service_type()), "", 0, "");

    // The peer info is assembled by hand here, not by get_local_peerinfo, so that its id is the
    // same zeroed short id as in the header.
    peerinfo& info = message->peer_info;
    info.header.type = 0;
    info.present = true;
    std::memset(info.id.data, 0, kBootstrapIdLength);
    info.id.length = kBootstrapIdLength;
    info.id.present = true;
    std::vector<connect_info> addresses;
    const int result = g_transport.get_local_addresses(addresses);
    // On this return the header, payload and id are already filled but the addresses and name are
    // not.
    if (result != SUCCESS) return result;
    fill_address_list(info.addresses, addresses);
    const std::string name = node->get_user_name();
    // Leaves one byte for the terminator: a name that fills kNameSize or more is cut to kNameSize
    // - 1 bytes, and a name with an embedded NUL ends there.
    const size_t length = strnlen(name.c_str(), Node::kNameSize - 1);
    std::memcpy(info.name.text, name.data(), length);
    info.name.text[length] = '\0';
    info.name.length = static_cast<int32_t>(length);
    info.name.present = true;
    return SUCCESS;
}

int VYNProtocolImp::join(VYNPMessage* message, uint32_t transaction_id) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_JOIN, transaction_id, &node)) return result;
    set_payload(*message, static_cast<uint32_t>(node->get_service_type()), "", 0, "");
    return node->get_local_peerinfo(message->peer_info);
}

int VYNProtocolImp::leave(VYNPMessage* message, uint32_t transaction_id) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_LEAVE, transaction_id, &node)) return result;
    const int result = node->get_local_peerinfo(message->peer_info);
    // The session is added only once the peer info has succeeded; on failure its error is returned
    // and the session slot is not written.
    if (result == SUCCESS) set_session(*message, node->get_session());
    return result;
}

int VYNProtocolImp::exchange_table(VYNPMessage* message, uint32_t transaction_id) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_EXCHANGE_TABLE, transaction_id, &node)) {
        return result;
    }
    // Overrides the flag chosen by start_request with the node type's lowest bit, the same rule
    // the answers use.
    message->peer_flag = (node->get_node_type() & 1) != 0;
    node->get_local_peerinfo(message->peer_info);
    return SUCCESS;
}

int VYNProtocolImp::set_value(const LObject* object, VYNPMessage* message,
                              uint32_t transaction_id) {
    if (object == nullptr) return INVALID_PARAM;
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_PUBLISH_OBJECT, transaction_id, &node)) {
        return result;
    }
    node->get_local_peerinfo(message->peer_info);
    // The single resource goes in ahead of the list, and order matters: encode is documented to
    // write only the last 15. With a single resource and 15 in the list there are 16, and the
    // single one is the one left out.
    if (object->resource.present) message->resources.push_back(object->resource);
    for (const resourceobject& resource : object->resources) message->resources.push_back(resource);
    set_session(*message, node->get_session());
    return SUCCESS;
}

int VYNProtocolImp::get_value(const LObject* object, VYNPMessage* message,
                              uint32_t transaction_id) {
    if (object == nullptr) return INVALID_PARAM;
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_LOOKUP_OBJECT, transaction_id, &node)) {
        return result;
    }
    node->get_local_peerinfo(message->peer_info);
    // The key is copied as the object holds it; nothing here checks that it was filled in.
    message->attr12 = object->lookup;
    set_session(*message, node->get_session());
    return SUCCESS;
}

int VYNProtocolImp::keep_alive(VYNPMessage* message, uint32_t transaction_id) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_KEEP_ALIVE, transaction_id, &node)) {
        return result;
    }
    node->get_local_peerinfo(message->peer_info);
    set_session(*message, node->get_session());
    return SUCCESS;
}

int VYNProtocolImp::send_message(const char* key, const char* text, VYNPMessage* message,
                                 uint32_t transaction_id, int32_t message_id) {
    // Scanning one byte past the maximum is enough to tell a fitting text from a long one without
    // walking all of it: 1399 characters pass, 1400 are refused before the message is touched. A
    // null text passes and is sent as an empty one.
    if (text != nullptr && strnlen(text, type36_attr::kMaxText1 + 1) > type36_attr::kMaxText1) {
        return INVALID_PARAM;
    }
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_SEND_CUSTOM_MESSAGE, transaction_id, &node)) {
        return result;
    }
    node->get_local_peerinfo(message->peer_info);
    set_payload(*message, static_cast<uint32_t>(message_id), text, type36_attr::kMaxText1, key);
    set_session(*message, node->get_session());
    return SUCCESS;
}

// Both ids have the same type, so swapped arguments compile unnoticed: transaction_id names this
// new request, while target_id names what is to be cancelled and travels in attribute 38.
int VYNProtocolImp::cancel(uint32_t transaction_id, uint32_t target_id, VYNPMessage* message) {
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_CANCEL, transaction_id, &node)) return result;
    message->attr38.value = target_id;
    message->attr38.present = true;
    const int result = node->get_local_peerinfo(message->peer_info);
    if (result == SUCCESS) set_session(*message, node->get_session());
    return result;
}

int VYNProtocolImp::authenticate(const char* user_name, const char* authen_text, bool force,
                                 uint32_t transaction_id, VYNPMessage* message) {
    (void)user_name;  // the login names the user through the peer info
    LocalNode* node = nullptr;
    const uint8_t method = force ? METHOD_AUTHENTICATE : METHOD_TRY_AUTHENTICATE;
    if (int result = start_request(message, method, transaction_id, &node)) return result;
    const int result = node->get_local_peerinfo(message->peer_info);
    if (result != SUCCESS) return result;
    // The roles are switched compared with the other builders: the session slot carries the
    // authentication text, empty if null, and the real session travels as the first payload text.
    set_session(*message, authen_text ? std::string(authen_text) : std::string());
    const std::string session = node->get_session();
    set_payload(*message, transaction_id, session.c_str(), type36_attr::kMaxText1, "");
    return SUCCESS;
}

int VYNProtocolImp::common_request(int32_t type, const unsigned char* data, int32_t length,
                                   uint32_t transaction_id, VYNPMessage* message) {
    // Checked before the casts, since a negative length would turn into a huge copy size. Null
    // data is refused even with length 0, while non-null data with length 0 gives a present but
    // empty payload.
    if (data == nullptr || length < 0 || length > static_cast<int32_t>(type41_attr::kMaxData)) {
        return INVALID_PARAM;
    }
    LocalNode* node = nullptr;
    if (int result = start_request(message, METHOD_COMMON_REQUEST, transaction_id, &node)) {
        return result;
    }
    const int result = node->get_local_peerinfo(message->peer_info);
    if (result != SUCCESS) return result;
    type41_attr& payload = message->attr41;
    payload.number = static_cast<uint32_t>(type);
    payload.length = static_cast<uint32_t>(length);
    std::memcpy(payload.data, data, static_cast<size_t>(length));
    payload.present = true;
    set_session(*message, node->get_session());
    return SUCCESS;
}

int VYNProtocolImp::keep_alive_response(const VYNPMessage* request, VYNPMessage* response) {
    LocalNode* node = LocalNode::instance();
    if (request == nullptr || response == nullptr) return INVALID_PARAM;
    if (node == nullptr) return NULL_POINTER;
    answer_header(*response, *request, 200, *node);
    node->get_local_peerinfo(response->peer_info);
    return SUCCESS;
}

int VYNProtocolImp::custom_message_response(const VYNPMessage* request, VYNPMessage* response,
                                            int status, const char* reply, int reply_length,
                                            const char* name, int name_length) {
    LocalNode* node = LocalNode::instance();
    if (request == nullptr || response == nullptr || node == nullptr) return NULL_POINTER;
    answer_header(*response, *request, status, *node);
    node->get_local_peerinfo(response->peer_info);
    // Without a reply attribute 36 stays absent, as the reset left it, and the name is dropped
    // too.
    if (reply != nullptr && reply_length > 0) {
        const size_t limit = std::min(static_cast<size_t>(reply_length),
                                      static_cast<size_t>(type36_attr::kMaxText1));
        // name_length only tells whether there is a name; it does not bound the read. The name
        // must therefore end in a NUL or have at least 99 readable bytes.
        const char* second = name != nullptr && name_length != 0 ? name : "";
        set_payload(*response, request->attr36.number, reply, limit, second);
    }
    return SUCCESS;
}

int VYNProtocolImp::common_request_response(int status, const VYNPMessage* request,
                                            VYNPMessage* response, int32_t number,
                                            const unsigned char* data, int32_t length) {
    LocalNode* node = LocalNode::instance();
    if (request == nullptr || response == nullptr) return INVALID_PARAM;
    if (node == nullptr) return NULL_POINTER;
    answer_header(*response, *request, status, *node);
    node->get_local_peerinfo(response->peer_info);
    type41_attr& payload = response->attr41;
    payload.number = static_cast<uint32_t>(number);
    payload.length = 0;
    // Data outside the accepted range is not an error: with length 1401 the payload goes out
    // present, with its number and length 0, and the result is still 0.
    if (data != nullptr && length >= 1 && length <= static_cast<int32_t>(type41_attr::kMaxData)) {
        payload.length = static_cast<uint32_t>(length);
        std::memcpy(payload.data, data, static_cast<size_t>(length));
    }
    payload.present = true;
    return SUCCESS;
}

int VYNProtocolImp::response_ack(const VYNPMessage* response, VYNPMessage* ack) {
    LocalNode* node = LocalNode::instance();
    if (response == nullptr || ack == nullptr) return INVALID_PARAM;
    if (node == nullptr) return NULL_POINTER;
    // The two messages must be distinct objects, because the reset would clear the version and
    // attribute 38 before they are read from the response.
    ack->reset();
    ack->version = response->version;
    ack->msg_class = response->msg_class;
    ack->peer_flag = response->peer_flag;
    ack->spare_flag = response->spare_flag;
    ack->status = response->status;
    ack->method = response->method;
    ack->hop = response->hop;
    ack->magic = response->magic;
    ack->transaction_id = response->transaction_id;
    ack->body_length = response->body_length;
    std::memcpy(ack->originator_id, response->originator_id, sizeof ack->originator_id);
    ack->originator_id_length = response->originator_id_length;
    std::memcpy(ack->responder_id, response->responder_id, sizeof ack->responder_id);
    ack->responder_id_length = response->responder_id_length;
    // The class and status stay those of the response, so this flag is what marks the message as
    // an acknowledgement.
    ack->ack = true;
    node->get_local_peerinfo(ack->peer_info);
    // Must follow get_local_peerinfo, since it replaces the id in the peer info just filled in.
    if (response->method == METHOD_BOOTSTRAP || response->method == METHOD_GET_DIAGNOSTICS) {
        std::memset(ack->peer_info.id.data, 0, kBootstrapIdLength);
        ack->peer_info.id.length = kBootstrapIdLength;
    }
    if (response->attr38.present) {
        ack->attr38.value = response->attr38.value;
        ack->attr38.present = true;
    }
    return SUCCESS;
}

}  // namespace VYNFramework
