/*
 * Sends an application's request to a super node and reports exactly how it ended through
 * callbacks. start_request picks the super node, stores its address in the parameter and sends; an
 * answer, an ack or the final timeout then deletes the object. Type 3 requests report through the
 * send callback, using the destination remembered at the start, and other types through the
 * request callback. Failures go through report_error, which makes the same choice.
 */
#include "transaction/CommonRequestToSN.h"

#include <cstring>

#include "ResultCode.h"
#include "node/AppCallbacks.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LevelLog.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/OneShotTransaction.h"

namespace VYNFramework {
namespace {

constexpr int kMessageType = 3;

}  // namespace

void CommonRequst_To_SN::on_param_set(VYN_Param* param) {
    // The resend schedule is built as soon as the parameter arrives, so it exists before excute
    // sends anything.
    if (param != nullptr) param->build_step_schedule(kLifetimeMs);
}

int CommonRequst_To_SN::check_state(LocalNode* node) {
    return require_connected(node);
}

int CommonRequst_To_SN::excute() {
    if (m_message == nullptr) return NULL_POINTER;
    if (get_param() == nullptr) return INVALID_PARAM;
    const int result = start_request();
    // The caller was told that the request started: it hears of the failure.
    if (result != SUCCESS) report_error(result);
    return result;
}

int CommonRequst_To_SN::start_request() {
    VYN_Param_Common_Request* param = get_param();
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    peerinfo peer;
    peer.clear();
    int result = client->get_cp(true, peer);
    int index = 0;
    // Each step runs only if the one before succeeded, so the first failure is what the check
    // below returns and index is used only once it has been set.
    if (result == SUCCESS) result = client->get_prefer_address(peer.addresses, &index);
    unsigned char payload[VYN_Param_Common_Request::kPayloadSize];
    // Passes the buffer's room in and is read back as the payload's size.
    int32_t length = sizeof payload;
    if (result == SUCCESS) result = param->get_payload(payload, &length);
    if (result != SUCCESS) return result;
    // The address is kept in the parameter because call_message_callback later reports it as the
    // peer's.
    param->set_ip(peer.addresses.entries[index].ip);
    param->set_port(peer.addresses.entries[index].port);
    const std::string text(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
    // Only type 3 needs a destination for its callback. When the payload is not JSON or has no
    // "dst", the name of the chosen super node stands in.
    if (param->get_type() == kMessageType && take_destination(text) != SUCCESS) {
        m_destination = peer.name.text;
    }
    result = VYNProtocolImp::instance()->common_request(param->get_type(), payload, length,
                                                        param->get_transaction_id(), m_message);
    if (result != SUCCESS) return result;
    encode_request();
    return send(false);
}

int CommonRequst_To_SN::take_destination(const std::string& payload) {
    JsonDoc doc = parse_json(payload.data(), payload.size());
    std::string destination;
    if (!doc || !json_string(doc.get(), "dst", &destination)) return INVALID_PARAM;
    m_destination = destination;
    return SUCCESS;
}

int CommonRequst_To_SN::parse_result(const std::string& text) {
    JsonDoc doc = parse_json(text.data(), text.size());
    int result = 0;
    if (!doc || !json_number(doc.get(), "result", &result)) return INVALID_PARAM;
    // Positive results are shifted by 1000, so 3 is reported as 1003, while 0 and negative values
    // pass unchanged. An answer without a readable result gives INVALID_PARAM.
    return result > 0 ? result + 1000 : result;
}

// Deletes the object on every path, so the caller must not use it afterwards.
int CommonRequst_To_SN::on_response_ack(VYNPMessage* message) {
    const int base = Transaction::on_response_ack(message);
    // These two results from the base end the request without a call to either callback here.
    if (base == NOT_AUTHENTICATED || base == FORCE_LOGOFF) {
        delete this;
        return base;
    }
    VYN_Param_Common_Request* param = get_param();
    int code = SUCCESS;
    if (param == nullptr) {
        code = INVALID_PARAM;
    } else if ((param->get_callback() == nullptr && param->get_send_callback() == nullptr) ||
               message == nullptr) {
        code = NULL_POINTER;
    } else if (!message->attr41.present) {
        code = NO_DATA;
    } else {
        const type41_attr& answer = message->attr41;
        const size_t length =
            answer.length < type41_attr::kMaxData ? answer.length : type41_attr::kMaxData;
        const std::string text(reinterpret_cast<const char*>(answer.data), length);
        log(9, "Will report rpc result %s", message_summary(text).c_str());
        // Type 3 prefers the send callback but falls back to the request callback when only that
        // one is given. Another type with only a send callback ends in NULL_POINTER.
        if (param->get_type() == kMessageType && param->get_send_callback() != nullptr) {
            code = report_message_result(text);
        } else if (param->get_callback() != nullptr) {
            param->get_callback()->OnRequestResult(param->get_transaction_id(), param->get_type(),
                                                   parse_result(text), text.c_str(),
                                                   static_cast<int>(text.size()));
        } else {
            code = NULL_POINTER;
        }
    }
    // report_message_result returns SUCCESS once it has called the send callback, even for a
    // refused message, so that outcome is not reported a second time here.
    if (code != SUCCESS) report_error(code);
    delete this;
    return code;
}

// with_peer selects the form of the call: true passes one peer and the data, false passes null for
// both with counts of 0, which is how a failure is told. The caller must have checked the
// parameter and the send callback, as neither is checked here.
int CommonRequst_To_SN::call_message_callback(bool with_peer, const std::string& data) {
    VYN_Param_Common_Request* param = get_param();
    NodeName destination;
    copy_text_field(destination.name, sizeof destination.name, m_destination);
    PeerAddress peer;
    copy_text_field(peer.name.name, sizeof peer.name.name, m_destination);
    copy_text_field(peer.address.udp_ip, sizeof peer.address.udp_ip, param->get_ip());
    peer.address.udp_port = static_cast<uint16_t>(param->get_port());
    // The callback gets the address of a local copy, so a change it makes does not reach the
    // parameter; proceed is not read afterwards either.
    int32_t message_id = param->get_message_id();
    bool proceed = false;
    log(9, "before OnSendMessageResponse");
    param->get_send_callback()->OnSendMessageResponse(
        &destination, with_peer ? &peer : nullptr, with_peer ? 1 : 0, param->get_transaction_id(),
        &message_id, with_peer ? data.c_str() : nullptr,
        with_peer ? static_cast<int>(data.size()) : 0, true, &proceed);
    log(9, "after OnSendMessageResponse");
    return SUCCESS;
}

int CommonRequst_To_SN::report_message_result(const std::string& text) {
    VYN_Param_Common_Request* param = get_param();
    if (param == nullptr) return INVALID_PARAM;
    if (param->get_type() != kMessageType) return INVALID_STATE;
    if (param->get_send_callback() == nullptr || text.empty()) return INVALID_PARAM;
    JsonDoc doc = parse_json(text.data(), text.size());
    int result = 0;
    if (!doc || !json_number(doc.get(), "result", &result)) return SUCCESS;
    std::string data;
    json_string(doc.get(), "data", &data);
    // A refused message is reported in the failure form, so its result number and any data in the
    // answer do not reach the application.
    if (result != 0) return report_message_error();
    return call_message_callback(true, data);
}

int CommonRequst_To_SN::report_message_error() {
    VYN_Param_Common_Request* param = get_param();
    if (param == nullptr) return INVALID_PARAM;
    if (param->get_type() != kMessageType) return INVALID_STATE;
    if (param->get_send_callback() == nullptr) return NULL_POINTER;
    return call_message_callback(false, {});
}

int CommonRequst_To_SN::report_error(int code) {
    VYN_Param_Common_Request* param = get_param();
    if (param == nullptr) return INVALID_PARAM;
    // The send callback has no place for the code, so for type 3 it is dropped and the return
    // value is that of the callback step.
    if (param->get_type() == kMessageType) return report_message_error();
    if (param->get_callback() == nullptr) return INVALID_PARAM;
    // The request callback gets the code together with its name as the text, where a real answer
    // would have passed its own text.
    const char* name = result_name(code);
    param->get_callback()->OnRequestResult(param->get_transaction_id(), param->get_type(), code,
                                           name, static_cast<int>(std::strlen(name)));
    return code;
}

int CommonRequst_To_SN::handle_timeout() {
    const int result = Transaction::handle_timeout();
    if (result == CONTINUE) return send(false);
    // The return value depends on the type: TIMEOUT when the request callback was told, SUCCESS
    // when the send callback was. The report must come before the delete, since it reads the
    // parameter.
    const int reported = report_error(TIMEOUT);
    delete this;
    return reported;
}

// An ack ends the request with no callback made here.
int CommonRequst_To_SN::on_ack(VYNPMessage* message) {
    Transaction::on_ack(message);
    delete this;
    return SUCCESS;
}

}  // namespace VYNFramework
