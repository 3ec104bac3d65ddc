// The local candidate addresses as peer-info address lists.
#pragma once

#include <vector>

#include "protocol/AddressList.h"
#include "transport/ConnectInfo.h"

namespace VYNFramework {

// One entry per address, in order (at most 16): ip text (at most 15 characters), port,
// transport, kind, family 4, no second address, the byte and 32-bit fields 0. Count set, list
// marked present.
void fill_address_list(addresslist& out, const std::vector<connect_info>& addresses);

// Whether some entry of `list` (up to its count) has this ip text and port.
bool list_has_address(const addresslist& list, const char* ip, uint16_t port);

}  // namespace VYNFramework
