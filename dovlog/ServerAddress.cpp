/*
 * Splits the configured server text into address and port, keeping the default port unless the
 * digits give a usable one.
 */
#include "dovlog/ServerAddress.h"

namespace dovlog {

ServerAddress ParseServerText(std::string_view text) {
    ServerAddress server;
    size_t colon = text.find(':');
    server.address = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos) return server;
    long port = 0;
    for (char c : text.substr(colon + 1)) {
        // The upper limit ends a long run of digits before port can overflow.
        if (c < '0' || c > '9' || port > 65535) break;
        port = port * 10 + (c - '0');
    }
    if (port > 0 && port <= 65535) server.port = static_cast<int>(port);
    return server;
}

}  // namespace dovlog
