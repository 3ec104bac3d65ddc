// compute_hash: every digest of the overlay, chosen by algorithm number.
#pragma once

#include <cstdint>

namespace comLib {

// Algorithm numbers of compute_hash; 3 and numbers outside 1..6 compute nothing.
enum hash_algorithm : int32_t {
    HASH_SHA1 = 1,     // 20 bytes, own RFC 3174 code (sha1_digest)
    HASH_SHA256 = 2,   // 32 bytes, mbed TLS
    HASH_NONE = 3,     // nothing
    HASH_MD4 = 4,      // 16 bytes, mbed TLS
    HASH_MD5 = 5,      // 16 bytes, mbed TLS
    HASH_MD5_OWN = 6,  // 16 bytes, comLib::MD5
};

// Writes the digest of length bytes at data into out (room for 32 bytes) and its length into
// *out_len. For an algorithm without a digest, or a negative length, neither is touched: callers
// that need a digest check out_len.
void compute_hash(const unsigned char* data, int32_t length, unsigned char* out, int32_t* out_len,
                  int32_t algorithm);

}  // namespace comLib
