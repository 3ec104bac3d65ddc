/*
 * Dispatches a one-shot digest request either to mbed TLS or to the library's own SHA-1 and MD5
 * code, then stores the byte count that belongs to the chosen algorithm.
 */
#include "comlib/Hash.h"

#include <mbedtls/md4.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>

#include <cstring>

#include "comlib/MD5.h"
#include "comlib/Sha1.h"

namespace comLib {

void compute_hash(const unsigned char* data, int32_t length, unsigned char* out, int32_t* out_len,
                  int32_t algorithm) {
    // Checked before the cast below, which would turn -1 into the largest size_t value.
    if (length < 0) return;
    const size_t size = static_cast<size_t>(length);
    switch (algorithm) {
        case HASH_SHA1:
            sha1_digest(data, static_cast<uint32_t>(length), out);
            *out_len = 20;
            break;
        case HASH_SHA256:
            mbedtls_sha256_ret(data, size, out, 0);
            *out_len = 32;
            break;
        case HASH_MD4:
            mbedtls_md4_ret(data, size, out);
            *out_len = 16;
            break;
        case HASH_MD5:
            mbedtls_md5_ret(data, size, out);
            *out_len = 16;
            break;
        case HASH_MD5_OWN: {
            MD5 md5;
            md5.update(data, static_cast<uint32_t>(length));
            // The digest pointer refers to storage inside md5, so the bytes are copied before that
            // object leaves scope.
            std::memcpy(out, md5.digest(), 16);
            *out_len = 16;
            break;
        }
        default:
            break;
    }
}

}  // namespace comLib
