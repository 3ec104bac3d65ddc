// Lowercase hexadecimal texts of bytes.
#pragma once

#include <cstdint>
#include <string>

namespace comLib {

// Two digits per byte ("0123456789abcdef"), high half first; empty for length 0 or less.
std::string to_hex_string(const unsigned char* bytes, int32_t length);

// Writes two digits per byte and a NUL into out, which must hold 2 * length + 1 characters;
// returns 2 * length (0, with only the NUL written, for length 0 or less).
int32_t char_to_hexstring(const unsigned char* bytes, int32_t length, char* out);

}  // namespace comLib
