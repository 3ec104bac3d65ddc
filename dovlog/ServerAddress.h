// The log server's address as configured: "a.b.c.d" or "a.b.c.d:port".
#pragma once

#include <string>
#include <string_view>

namespace dovlog {

constexpr int kDefaultServerPort = 7783;

struct ServerAddress {
    std::string address;
    int port = kDefaultServerPort;
};

// Splits at the first ':'; without one the port stays 7783, and so it does when the text after it
// does not start with a number from 1 to 65535.
ServerAddress ParseServerText(std::string_view text);

}  // namespace dovlog
