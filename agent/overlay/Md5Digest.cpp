/*
 * Builds the login digest as nested MD5 sums in lower-case hex, joining the user's part, a fixed
 * nonce and a method part.
 */
#include "agent/overlay/Md5Digest.h"

#include <mbedtls/md5.h>

#include "overlay/Globals.h"

namespace morvik {

// `out` needs 2 * count + 1 bytes; the byte 0xA7 becomes "a7", and the returned length leaves out
// the terminator.
int char_to_hexstring(const unsigned char* bytes, size_t count, char* out) {
    static const char kHexDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
    return static_cast<int>(2 * count);
}

std::string Md5Hex(const std::string& text) {
    unsigned char sum[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sum);
    // 16 sum bytes give 32 digits plus the terminator.
    char hex[33];
    char_to_hexstring(sum, sizeof(sum), hex);
    return hex;
}

std::string LoginDigest(const std::string& user, const std::string& password) {
    std::string a = Md5Hex(user + ":" + VYNFramework::kDigestRealm + ":" + password);
    std::string b = Md5Hex(std::string(VYNFramework::kDigestMethod) + ":");
    return Md5Hex(a + ":" + VYNFramework::kDigestNonce + ":" + b);
}

}  // namespace morvik
