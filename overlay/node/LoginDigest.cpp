/*
 * Turns login texts into MD5 hex digests, mixing in three process-wide words that sit behind one
 * mutex. login_digest takes one copy of the words and hashes without the lock, so a replacement
 * made meanwhile shows only in later calls.
 */
#include "node/LoginDigest.h"

#include <mutex>

#include "Globals.h"
#include "comlib/MD5.h"

namespace VYNFramework {
namespace {

std::mutex g_words_mutex;

// Built from the defaults on first use. The caller must hold g_words_mutex for as long as it uses
// the reference.
DigestWords& words() {
    static DigestWords current{kDigestMethod, kDigestRealm, kDigestNonce};
    return current;
}

std::string md5_hex(const std::string& text) {
    comLib::MD5 md5;
    md5.update(reinterpret_cast<const unsigned char*>(text.data()),
               static_cast<uint32_t>(text.size()));
    return md5.to_string();
}

}  // namespace

DigestWords digest_words() {
    std::lock_guard<std::mutex> lock(g_words_mutex);
    return words();
}

void set_digest_words(const DigestWords& replacement) {
    std::lock_guard<std::mutex> lock(g_words_mutex);
    words() = replacement;
}

void reset_digest_words() {
    // Takes no lock here: set_digest_words locks, and one thread cannot lock a std::mutex twice.
    set_digest_words(DigestWords{kDigestMethod, kDigestRealm, kDigestNonce});
}

bool login_digest(int selector, const std::string& text1, const std::string& text2,
                  std::string* out) {
    if (selector < 0 || selector > 2 || out == nullptr) return false;
    const DigestWords w = digest_words();
    std::string ha1;
    if (selector == 1) {
        if (text2.size() != 32) return false;
        ha1 = text2;
    } else {
        ha1 = md5_hex(text1 + ":" + w.realm + ":" + text2);
    }
    if (selector == 0) {
        *out = ha1;
        return true;
    }
    const std::string ha2 = md5_hex(w.method + ":");
    *out = md5_hex(ha1 + ":" + w.nonce + ":" + ha2);
    return true;
}

}  // namespace VYNFramework
