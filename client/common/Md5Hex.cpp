/*
 * Hashes a text with Mbed TLS and prints the digest byte by byte.
 */
#include "client/common/Md5Hex.h"

#include <mbedtls/md5.h>

#include <cstdio>

namespace veltro {

std::string Md5Hex(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char hex[33];
    // Each write ends with a terminator that the next pair overwrites; the last lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

}  // namespace veltro
