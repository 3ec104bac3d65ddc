/*
 * Carries out a command sent by a super node and answers it. excute copies the request into the
 * parameter, lets handle_command check the target and run the command, then encodes and sends the
 * answer. m_answered separates a first request from a repeat: once it is set, check_recursion only
 * sends the buffered answer again.
 */
#include "transaction/CommonRequestFromSN.h"

#include <cstring>
#include <vector>

#include "ResultCode.h"
#include "node/Client.h"
#include "node/JsonText.h"
#include "node/LevelLog.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/SuperNodeCommands.h"

namespace VYNFramework {

int CommonRequst_From_SN::check_state(LocalNode* node) {
    return require_connected(node);
}

int CommonRequst_From_SN::excute() {
    if (m_message == nullptr) return NULL_POINTER;
    VYN_Param_Common_Request* param = get_param();
    if (param == nullptr) return INVALID_PARAM;
    const type41_attr& request = m_message->attr41;
    // The length comes from the message, so it is capped at the size of the data field before the
    // copy.
    const size_t length =
        request.length < type41_attr::kMaxData ? request.length : type41_attr::kMaxData;
    const std::string text =
        request.present ? std::string(reinterpret_cast<const char*>(request.data), length) : "";
    param->set_type(static_cast<int32_t>(request.number));
    param->set_payload(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int32_t>(text.size()));

    std::string reply;
    const int result = handle_command(static_cast<int>(request.number), text, reply);
    // The answer carries at most the attribute's room.
    if (reply.size() > type41_attr::kMaxData) reply.resize(type41_attr::kMaxData);
    VYNPMessage response;
    const int built = VYNProtocolImp::instance()->common_request_response(
        result == SUCCESS ? 200 : 400 + result, m_message, &response, request.number,
        reinterpret_cast<const unsigned char*>(reply.data()), static_cast<int32_t>(reply.size()));
    // m_answered is still false here, so a repeated request would run the command again.
    if (built != SUCCESS) return built;
    encode_request(&response);
    // Set before sending, because the command has already run: even if this send fails, a repeat
    // must only send the answer and not run it twice.
    m_answered = true;
    return send(false);
}

int CommonRequst_From_SN::check_recursion() {
    if (!m_answered) return excute();
    log(9, "Repeated command,answer again");
    return send(false);
}

int CommonRequst_From_SN::handle_command(int type, const std::string& text, std::string& reply) {
    Client* client = Client::installed();
    if (client == nullptr) return NULL_POINTER;
    JsonDoc doc = parse_json(text.data(), text.size());
    if (!doc) return INVALID_PARAM;
    std::string param;
    // The parameter is optional and its lookup result is ignored, unlike the three target fields
    // below.
    json_string(doc.get(), "param", &param);
    std::string ip;
    int port = 0;
    std::string session;
    if (!json_string(doc.get(), "ip", &ip) || !json_number(doc.get(), "port", &port) ||
        !json_string(doc.get(), "session", &session)) {
        return INVALID_PARAM;
    }
    const uint16_t target_port = static_cast<uint16_t>(port);
    const std::string own_session = client->get_session();
    if (ip != client->get_public_ip() || target_port != client->get_public_port() ||
        session != own_session) {
        // Both sessions are masked before they reach the log.
        log(1, "Command target<%s:%s:%d> different from local<%s:%s:%d>", masked(session).c_str(),
            ip.c_str(), target_port, masked(own_session).c_str(), client->get_public_ip().c_str(),
            client->get_public_port());
        return SHOULD_NOT_BE_HERE;
    }
    if (is_framework_command(type)) return run_framework_command(type, param, *client, *this);
    return run_application_command(type, param, reply);
}

int CommonRequst_From_SN::run_application_command(int type, const std::string& param,
                                                  std::string& reply) {
    // handle_command has already routed these types elsewhere; this covers direct calls.
    if (is_framework_command(type)) return INVALID_PARAM;
    Client* client = Client::installed();
    IDHTApplication* application = client ? client->get_application() : nullptr;
    if (application == nullptr) return INVALID_STATE;
    std::vector<char> buffer(kReplySize, 0);
    int length = kReplySize;
    bool processed = false;
    application->OnCommand(type, param.c_str(), static_cast<int>(param.size()), buffer.data(),
                           &length, &processed);
    // The reply ends at the first zero byte or at the buffer's end, and the returned length is not
    // used. A command the application did not process leaves the reply empty but still yields
    // SUCCESS, hence a 200.
    if (processed) reply.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return SUCCESS;
}

}  // namespace VYNFramework
