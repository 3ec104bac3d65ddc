// Small text helpers. Case folding is ASCII only: bytes above 0x7F (UTF-8 sequences) pass
// through unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace VYNFramework {

// A copy of `text` with A-Z turned into a-z.
std::string to_lower(const std::string& text);

// Case-insensitive comparison of two C strings; result as strcmp. A null string sorts as empty.
int compare_nocase(const char* a, const char* b);

// The IPv4 address of a dotted text in network byte order, also written to `out` when given;
// 0xFFFFFFFF (INADDR_NONE) for a text that is not an address.
uint32_t string_to_ip(const char* text, uint32_t* out = nullptr);

}  // namespace VYNFramework
