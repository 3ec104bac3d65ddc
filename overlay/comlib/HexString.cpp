/*
 * Turns bytes into lowercase hex through one shared digit writer, which adds no terminator; the
 * two public functions differ in who owns the output.
 */
#include "comlib/HexString.h"

namespace comLib {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

void write_hex(const unsigned char* bytes, int32_t length, char* out) {
    for (int32_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

}  // namespace

std::string to_hex_string(const unsigned char* bytes, int32_t length) {
    if (length <= 0) return {};
    std::string text(2 * static_cast<size_t>(length), '\0');
    write_hex(bytes, length, text.data());
    return text;
}

int32_t char_to_hexstring(const unsigned char* bytes, int32_t length, char* out) {
    // Without this clamp a negative length would put the terminating NUL in front of out.
    if (length < 0) length = 0;
    write_hex(bytes, length, out);
    out[2 * length] = '\0';
    return 2 * length;
}

}  // namespace comLib
