/*
 * Locale-independent text helpers and an IPv4 parser; none keeps state.
 */
#include "src/sys/StringUtil.h"

#include <arpa/inet.h>

namespace VYNFramework {
namespace {

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

}  // namespace

std::string to_lower(const std::string& text) {
    std::string r(text);
    for (char& c : r) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return r;
}

// Bytes are compared unsigned, so those above 0x7F sort after ASCII. When one string ends first,
// its 0 byte makes the difference nonzero and stops the loop before it reads past the end.
int compare_nocase(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        const int d = ascii_lower(*p) - ascii_lower(*q);
        if (d != 0 || *p == 0) return d;
    }
}

uint32_t string_to_ip(const char* text, uint32_t* out) {
    const uint32_t ip = text ? inet_addr(text) : INADDR_NONE;
    if (out != nullptr) *out = ip;
    return ip;
}

}  // namespace VYNFramework
