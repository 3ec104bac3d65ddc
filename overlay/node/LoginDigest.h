// The login digest that a client sends in place of its password (RFC 2617 response without
// "qop", with an empty request path) and the three fixed words it mixes in.
#pragma once

#include <string>

namespace VYNFramework {

// The method word, realm word and nonce: settings whose defaults are the system's values
// (Globals), the same wherever the system computes the digest. Never logged.
struct DigestWords {
    std::string method;
    std::string realm;
    std::string nonce;
};

// The current words (a copy); any thread.
DigestWords digest_words();
// Replaces the words (deployments that use other values, tests).
void set_digest_words(const DigestWords& words);
// Restores the system's values.
void reset_digest_words();

// Selector 0: HA1 = MD5hex(text1 ":" realm ":" text2). Selector 1: the response from an HA1
// given as text2 (32 characters; text1 unused). Selector 2: the response from name and
// password. The response is MD5hex(HA1 ":" nonce ":" MD5hex(method ":")). 32 lowercase hex
// characters in *out; false for a selector outside 0..2 or an HA1 that is not 32 characters.
bool login_digest(int selector, const std::string& text1, const std::string& text2,
                  std::string* out);

}  // namespace VYNFramework
