// The SHA-1 check of a downloaded package (mbed TLS).
#pragma once

#include <optional>
#include <string>

namespace lumavo::estran {

// The file's SHA-1 as 40 lowercase hexadecimal digits; nothing when it cannot be read.
std::optional<std::string> Sha1OfFile(const std::string& path);

// 0 when the file's SHA-1 equals `expected` (exactly 40 hexadecimal digits, either case);
// -1 otherwise, also for an unreadable file or a malformed expected digest.
int VerifyPackage(const std::string& path, const std::string& expected);

}  // namespace lumavo::estran
