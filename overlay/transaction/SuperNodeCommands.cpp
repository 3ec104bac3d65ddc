/*
 * Carries out the framework's commands by number: run_framework_command picks the case, turns the
 * parameter text into a number or a mode and passes it to the client, the transaction manager or
 * the service hooks. The result of the chosen setter or helper becomes the command's result. Only
 * the leave and the bootstrap switch do more, as they take the client off its super node and
 * change its session state.
 */
#include "transaction/SuperNodeCommands.h"

#include <strings.h>

#include <climits>
#include <cstdlib>

#include "ResultCode.h"
#include "node/Client.h"
#include "node/JoinControl.h"
#include "node/ServiceHooks.h"
#include "transaction/ClientSteps.h"
#include "transaction/ProtocolHandler.h"
#include "transaction/TransactionMgr.h"

namespace VYNFramework {
namespace {

// The decimal number at the start of `text`, clamped to the int range; 0 when there is none.
int number_of(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Clamping comes before the cast, so a number too large for int becomes INT_MAX and not an
    // arbitrary value.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Seconds above 0 as milliseconds, or 0 when they are not above 0 or do not fit.
int32_t seconds_to_ms(const std::string& param) {
    const int seconds = number_of(param);
    // With a 32-bit int the largest accepted value is 2147483, giving 2147483000 ms; 2147484 would
    // overflow when multiplied and yields 0.
    if (seconds <= 0 || seconds > INT_MAX / 1000) return 0;
    return seconds * 1000;
}

// The index of `param` among two names (any case), or -1.
int name_index(const std::string& param, const char* first, const char* second) {
    // The index is itself the mode value handed to the client, so swapping the names in a call
    // would swap the modes.
    if (strcasecmp(param.c_str(), first) == 0) return 0;
    if (strcasecmp(param.c_str(), second) == 0) return 1;
    return -1;
}

int cmd_leave(Client& client, Protocol_Handler& handler) {
    JoinControl(client).leave_without_waiting();
    // The application is told whatever came of the leave.
    report_app_error(client, handler, BOOTSTRAP_FAIL);
    return SUCCESS;
}

int cmd_switch_bootstrap(const std::string& param, Client& client, Protocol_Handler& handler) {
    const size_t colon = param.find(':');
    // Refuses a text without a colon, without a host or without a port. For "host:8000" the colon
    // is at 4, giving "host" and 8000.
    if (colon == std::string::npos || colon == 0 || colon + 1 == param.size()) {
        return INVALID_PARAM;
    }
    const std::string host = param.substr(0, colon);
    const uint16_t port = static_cast<uint16_t>(number_of(param.substr(colon + 1)));
    // The text is checked in full before the leave, so a refused command changes nothing.
    if (port == 0) return INVALID_PARAM;
    handler.log(9, "Switching bootstrap from %s:%d to %s:%d...", client.get_bootstrap_ip(),
                client.get_bootstrap_port(), host.c_str(), port);
    handler.log(9, "Leaving bootstrap %s:%d...", client.get_bootstrap_ip(),
                client.get_bootstrap_port());
    // The leave comes first, while the client still has the old bootstrap address; the new session
    // and the cleared login are in place before the new bootstrap starts.
    JoinControl(client).leave_without_waiting();
    const std::string session = client.gen_session(client.get_session());
    client.set_session(session);
    client.add_session_history(session);
    client.set_authenticated(false);
    client.set_reboot_flag(1);
    client.start_bootstrap(host.c_str(), port);
    return SUCCESS;
}

}  // namespace

bool is_framework_command(int type) {
    // The range test relies on the codes being consecutive.
    return type >= CMD_LEAVE && type <= CMD_SET_UPLOAD_BAND_COUNT;
}

int run_framework_command(int type, const std::string& param, Client& client,
                          Protocol_Handler& handler) {
    TransactionMgr* manager = TransactionMgr::instance();
    ServiceHooks* hooks = ServiceHooks::instance();
    switch (type) {
        case CMD_LEAVE:
            return cmd_leave(client, handler);
        case CMD_SWITCH_BOOTSTRAP:
            return cmd_switch_bootstrap(param, client, handler);
        case CMD_NONE:
            return SUCCESS;
        case CMD_SET_TRANSACTION_TIMEOUT:
            // "30" is passed on as 30000; a text that is no number is passed on as 0.
            return manager->set_global_transaction_timeout(seconds_to_ms(param));
        case CMD_SET_KEEPALIVE_TIMEOUT:
            return manager->set_keepalive_timeout(seconds_to_ms(param));
        case CMD_SET_KEEPALIVE_INTERVAL:
            // This number goes to the client as it stands, without the conversion to milliseconds
            // of the two time-outs above.
            return client.set_keepalive_interval_base(number_of(param));
        case CMD_SET_TIMER_MODE: {
            const int mode = name_index(param, "AVERAGE", "STEP");
            if (mode < 0) return INVALID_PARAM;
            client.set_transaction_timer_mode(mode);
            return SUCCESS;
        }
        case CMD_SET_RETRANSMIT_MODE: {
            const int mode = name_index(param, "FLOOD", "SLOW");
            if (mode < 0) return INVALID_PARAM;
            client.set_transaction_retransmit_mode(mode);
            return SUCCESS;
        }
        case CMD_SET_UPLOAD_BAND_INTERVAL:
            // Without installed hooks the two upload band commands end with FAIL.
            return hooks ? hooks->set_upload_band_interval(number_of(param)) : FAIL;
        case CMD_SET_UPLOAD_BAND_COUNT:
            return hooks ? hooks->set_upload_band_count(number_of(param)) : FAIL;
        default:
            return INVALID_PARAM;
    }
}

}  // namespace VYNFramework
