// connect_info: one candidate address of the local node.
#pragma once

#include <cstdint>
#include <string>

#include "ResultCode.h"

namespace VYNFramework {

struct connect_info {
    std::string ip;  // dotted IPv4 text
    uint16_t port = 0;
    transtype transport = UDP;
    addrtype kind = HOST;
};

}  // namespace VYNFramework
