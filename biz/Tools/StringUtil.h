// Text helpers shared by the services. The library's code page is UTF-8: the ANSI/UTF-8
// conversions keep their names and make sure the result is valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define BIZ_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

// 32 lowercase hex digits of the MD5 digest of the text's bytes.
std::string MD5String(std::string_view text);
// The 16-byte MD5 digest (RFC 1321).
void MD5Digest(const void* data, size_t length, uint8_t digest[16]);
// 32 lowercase hex digits and a terminating zero into out; answers 32.
int MD5ToHex(const uint8_t digest[16], char out[33]);

// True for exactly 11 ASCII digits.
bool IsPhoneNumber(std::string_view text);
// printf into a text of exactly the formatted length; empty for a null format.
std::string StringFormat(const char* format, ...) BIZ_PRINTF_FORMAT(1, 2);
// Cuts text at every '#' and appends the pieces (empty ones included); false (list unchanged)
// for an empty text.
bool SplitString(std::string_view text, std::vector<std::string>& pieces);

// Both give the text as valid UTF-8: each invalid sequence becomes U+FFFD.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// 32 uppercase hex digits of a new random GUID; empty when the system gives no randomness.
std::string CreateGuidString();
// Seconds since 1970, cut to 32 bits.
uint32_t GetCurrentSeconds();
// Local time as "%Y-%m-%d %H:%M:%S".
std::string GetCurrentTimeText();
