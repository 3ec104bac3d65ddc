// MD5 texts and the login digest that the overlay join and the presence login send in place of
// the password. The digest is never logged.
#pragma once

#include <cstddef>
#include <string>

namespace morvik {

// Two lowercase hex digits per byte and a terminating NUL into `out` (2 * count + 1 bytes);
// returns 2 * count.
int char_to_hexstring(const unsigned char* bytes, size_t count, char* out);
// 32 lowercase hex characters of the MD5 of `text`'s bytes.
std::string Md5Hex(const std::string& text);
// MD5hex(MD5hex(user ":" realm ":" password) ":" nonce ":" MD5hex(method ":")), with the
// overlay library's three fixed words.
std::string LoginDigest(const std::string& user, const std::string& password);

}  // namespace morvik
