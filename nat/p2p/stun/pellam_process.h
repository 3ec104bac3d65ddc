// The process-wide values that pellam's clients read: the user id sent as USERID, the two
// application callbacks, the local host address, the last NAT type, and the address lock that
// guards the relayed, mapped and peer addresses of every client. The exports set them; any thread
// may read them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "nat/p2p/stun/pellam_records.h"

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
