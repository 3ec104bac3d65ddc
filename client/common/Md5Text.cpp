#include "client/common/Md5Text.h"

#include <mbedtls/md5.h>

namespace veltro {

std::string MD5Text(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char byte : digest) {
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace veltro
