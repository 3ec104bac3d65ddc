// SHA-1 digests and HMAC-SHA1 (mbed TLS).
#pragma once

#include "pj/types.h"

struct pj_sha1_context {
    alignas(8) unsigned char opaque[128];
};

void pj_sha1_init(pj_sha1_context* ctx);
void pj_sha1_update(pj_sha1_context* ctx, const void* data, pj_size_t len);
void pj_sha1_final(pj_sha1_context* ctx, pj_uint8_t digest[20]);

// HMAC-SHA1 over data pieces; a key of any length (also 0).
struct pj_hmac_sha1_context {
    pj_sha1_context inner;
    pj_uint8_t outer_pad[64];
};

void pj_hmac_sha1_init(pj_hmac_sha1_context* ctx, const void* key, pj_size_t key_len);
void pj_hmac_sha1_update(pj_hmac_sha1_context* ctx, const void* data, pj_size_t len);
void pj_hmac_sha1_final(pj_hmac_sha1_context* ctx, pj_uint8_t digest[20]);
void pj_hmac_sha1(const void* data, pj_size_t len, const void* key, pj_size_t key_len,
                  pj_uint8_t digest[20]);
