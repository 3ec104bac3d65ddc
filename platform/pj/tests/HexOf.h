// Lowercase hexadecimal text of bytes, for comparing digests in tests.
#pragma once

#include <cstdio>
#include <string>

inline std::string HexOf(const unsigned char* data, size_t len) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}
