// The process-wide values that pellam's clients read: the user id sent as USERID, the two
// application callbacks, the local host address, the last NAT type, and the address lock that
// guards the relayed, mapped and peer addresses of every client. The exports set them; any thread
// may read them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

extern "C" {
// The outcome of one ICE connectivity test (called from the listener's ICE worker).
typedef void (*ICECheckResultCallback)(const char* ip, uint16_t port, const char* type,
                                       int user_data, int type_code);
// A keep-alive allocation failed: reason 0 error answer, 1 relayed address changed, 2 time-out.
typedef void (*KeepAliveFailedCallback)(const char* server_ip, int port, int reason);
}

namespace pellam {

constexpr std::size_t kUserIdSize = 100;  // with the terminating zero

// Copies at most 99 characters, as plain text.
void set_user_id(const char* id);
std::string user_id();

void set_callbacks(ICECheckResultCallback ice, KeepAliveFailedCallback keep_alive);
ICECheckResultCallback ice_result_callback();
KeepAliveFailedCallback keep_alive_failed_callback();

void set_local_host_address(const std::string& address);
std::string local_host_address();

void set_last_nat_type(int type);
int last_nat_type();

// The one lock of the learnt addresses of all clients (made on first use, never destroyed).
std::mutex& address_lock();

}  // namespace pellam
