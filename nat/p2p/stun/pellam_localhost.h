// This machine's address for host candidates: the host name's address unless that lies in 127/8
// (Debian maps the host name to 127.0.1.1); then the IPv4 address of the default route's
// interface, else the first non-loopback adapter address, else "127.0.0.1".
#pragma once

#include <string>

namespace pellam {

std::string find_local_host_address();

}  // namespace pellam
