/*
 * Computes MD5 digests with mbedTLS and writes them as hex, with MD5String chaining the two lower
 * steps.
 */
#include <mbedtls/md5.h>

#include "biz/Tools/StringUtil.h"

void MD5Digest(const void* data, size_t length, uint8_t digest[16]) {
    mbedtls_md5_ret(static_cast<const unsigned char*>(data), length, digest);
}

int MD5ToHex(const uint8_t digest[16], char out[33]) {
    static const char kHexDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half comes first, so byte 0x3A is written as "3a".
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    out[32] = '\0';
    return 32;
}

std::string MD5String(std::string_view text) {
    uint8_t digest[16];
    MD5Digest(text.data(), text.size(), digest);
    char hex[33];
    MD5ToHex(digest, hex);
    return std::string(hex, 32);
}
