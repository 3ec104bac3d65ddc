/*
 * Hashes a text with Mbed TLS and spells the digest through a digit table, or gives an empty
 * string when hashing fails.
 */
#include "client/common/Md5Text.h"

#include <mbedtls/md5.h>

namespace veltro {

std::string MD5Text(const std::string& text) {
    unsigned char digest[16];
    if (mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest) != 0) {
        return std::string();
    }
    static const char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char byte : digest) {
        // High half first: byte 0x4F adds '4', then 'f'.
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace veltro
