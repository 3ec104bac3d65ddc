// LogonInfo: one other logon of the same user, as a super node lists it when it refuses a try
// login. The records are copied out to the application, so their layout is an interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VYNFramework {

// Texts are NUL-terminated and cut to their field less one character.
struct LogonInfo {
    char name[256];
    char local_ip[64];
    uint16_t local_port;
    char public_ip[64];
    uint16_t public_port;
    char domain[64];
    char isp[64];
    char reserved[64];  // zero
};

static_assert(sizeof(LogonInfo) == 580, "LogonInfo keeps its size");
static_assert(offsetof(LogonInfo, local_port) == 320, "LogonInfo layout");
static_assert(offsetof(LogonInfo, public_port) == 386, "LogonInfo layout");
static_assert(offsetof(LogonInfo, isp) == 452, "LogonInfo layout");

}  // namespace VYNFramework
