// The framework's own commands of a super node, codes 10001 to 10010.
#pragma once

#include <string>

namespace VYNFramework {

class Client;
class Protocol_Handler;

enum super_node_command : int {
    CMD_LEAVE = 10001,
    CMD_SWITCH_BOOTSTRAP = 10002,
    CMD_NONE = 10003,
    CMD_SET_TRANSACTION_TIMEOUT = 10004,
    CMD_SET_KEEPALIVE_TIMEOUT = 10005,
    CMD_SET_KEEPALIVE_INTERVAL = 10006,
    CMD_SET_TIMER_MODE = 10007,
    CMD_SET_RETRANSMIT_MODE = 10008,
    CMD_SET_UPLOAD_BAND_INTERVAL = 10009,
    CMD_SET_UPLOAD_BAND_COUNT = 10010,
};

bool is_framework_command(int type);

// Carries out command `type` with its parameter text; 0, or the result code that the answer's
// status carries (400 plus the code). Runs on the worker of the command's transaction and never
// waits for a running join: the leave of 10001 and 10002 is skipped while one holds the API
// lock. Numbers in the parameter are decimal; a text that is not a number reads as 0.
int run_framework_command(int type, const std::string& param, Client& client,
                          Protocol_Handler& handler);

}  // namespace VYNFramework
