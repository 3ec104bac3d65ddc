/*
 * Builds a UUID from 16 random bytes, falling back to std::random_device when getrandom does not
 * fill them all.
 */
#include "platform/crash/CrashId.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

namespace lumavo::crash {

std::string make_crash_id() {
    uint8_t bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
    }
    // Bytes 6 and 8 carry the version and variant bits: 0xab becomes 0x4b in the first and 0xff
    // becomes 0xbf in the second.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace lumavo::crash
