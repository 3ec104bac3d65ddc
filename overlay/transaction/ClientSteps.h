// Steps that several transaction kinds take on the client node.
#pragma once

#include <cstdint>
#include <string>

namespace VYNFramework {

class Client;
class IDHTNode;
class Protocol_Handler;

// The reboot guard of the join kinds: when a reboot is under way and the node is already
// authenticated, another path has completed the reboot: the flag and count are cleared,
// "Already authenticated,reboot success" is logged, and true is returned (the kind stops).
bool reboot_already_done(Client& client, Protocol_Handler& handler);

// Logs "Will report app err:%s" (with ",param:%s" when `param` is given) and calls the
// application's OnError with the code, `text` and its length and `node`; nothing without an
// application.
void report_app_error(Client& client, Protocol_Handler& handler, int code, const std::string& text,
                      IDHTNode* node = nullptr, const char* param = nullptr);

// OnError with the code's name as its text.
void report_app_error(Client& client, Protocol_Handler& handler, int code);

}  // namespace VYNFramework
