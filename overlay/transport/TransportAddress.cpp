// The candidate-address texts of the transport: "[kind:]protocol:ip:port".
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "transport/Transport.h"

namespace VYNFramework {
namespace {

constexpr size_t kMaxText = 99;
constexpr size_t kMaxField = 31;

// Gives 0 for text without a leading number or outside 0 to 65535, so "abc" and "70000" both give
// 0. Parsing stops at the first non-digit, so "4000x" gives 4000.
uint16_t port_number(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0 || value > 65535) return 0;
    return static_cast<uint16_t>(value);
}

}  // namespace

int Transport::split_address(const char* text, std::string* ip, std::string* port,
                             std::string* protocol) {
    if (text == nullptr || ip == nullptr || port == nullptr || protocol == nullptr) {
        return INVALID_PARAM;
    }
    std::string* outputs[] = {protocol, ip, port};
    size_t field = 0;
    for (const char* p = text; *p != '\0' && field < 3;) {
        if (*p == ':') {
            ++p;
            continue;
        }
        const char* end = std::strchr(p, ':');
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        outputs[field++]->assign(p, length);
        p += length;
    }
    return SUCCESS;
}

int Transport::add_connect_info(const char* text, int type) {
    if (text == nullptr || std::strlen(text) > kMaxText) return INVALID_PARAM;
    std::string lower(text);
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t colon = lower.find(':');
    // Something must stand on both sides of the first colon: "udp" , ":udp" and "udp:" are all
    // refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == lower.size()) {
        return INVALID_PARAM;
    }
    const int32_t kind = address_kind_from_text(lower.substr(0, colon).c_str());
    // A negative kind means the first field is not a kind, so the whole text is split and the
    // candidate becomes HOST. The recorded transport type comes from `type`, not from the protocol
    // field.
    const std::string rest = kind >= 0 ? lower.substr(colon + 1) : lower;
    std::string protocol, ip, port;
    split_address(rest.c_str(), &ip, &port, &protocol);
    if (protocol.size() > kMaxField || ip.size() > kMaxField || port.size() > kMaxField) {
        return INVALID_PARAM;
    }
    SocketImplement* socket = get_socket(type);
    if (socket == nullptr) return SOCKET_ERROR;
    return socket->add_connect_info(connect_info{ip, port_number(port),
                                                 static_cast<transtype>(type),
                                                 static_cast<addrtype>(kind >= 0 ? kind : HOST)});
}

}  // namespace VYNFramework
