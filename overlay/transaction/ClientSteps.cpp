/*
 * Shared steps for transactions that act on the client node: one ends a reboot that another path
 * has already completed, the others log an error and pass it to the application.
 */
#include "transaction/ClientSteps.h"

#include "ResultCode.h"
#include "node/Client.h"
#include "transaction/ProtocolHandler.h"

namespace VYNFramework {

bool reboot_already_done(Client& client, Protocol_Handler& handler) {
    // Both conditions are needed: a reboot without authentication is still running, and
    // authentication without a reboot is no reason to stop.
    if (!client.is_reboot_flag() || !client.is_authenticated()) return false;
    client.set_reboot_flag(0);
    client.set_reboot_count(0);
    handler.log(9, "Already authenticated,reboot success");
    return true;
}

void report_app_error(Client& client, Protocol_Handler& handler, int code, const std::string& text,
                      IDHTNode* node, const char* param) {
    IDHTApplication* application = client.get_application();
    if (application == nullptr) return;
    if (param != nullptr) {
        handler.log(9, "Will report app err:%s,param:%s", result_name(code), param);
    } else {
        handler.log(9, "Will report app err:%s", result_name(code));
    }
    // OnError needs somewhere to write this, but the answer is not used.
    bool processed = false;
    application->OnError(code, text.c_str(), static_cast<int>(text.size()), node, &processed);
}

void report_app_error(Client& client, Protocol_Handler& handler, int code) {
    report_app_error(client, handler, code, result_name(code));
}

}  // namespace VYNFramework
