/*
 * Computes SHA-1 through mbed TLS in the caller's opaque buffer and builds HMAC-SHA1 on top of it.
 * The HMAC init turns the key into two padded blocks, feeding one to the inner hash and keeping
 * the other. Updates go to the inner hash, and final hashes the kept block followed by the inner
 * digest. A context runs init, updates and final in that order.
 */
#include "pj/sha1.h"

#include <mbedtls/sha1.h>

#include <cstring>

static_assert(sizeof(mbedtls_sha1_context) <= sizeof(pj_sha1_context::opaque));

namespace {
mbedtls_sha1_context* sha1_ctx_of(pj_sha1_context* c) {
    return reinterpret_cast<mbedtls_sha1_context*>(c->opaque);
}
constexpr pj_size_t kBlock = 64;
}  // namespace

void pj_sha1_init(pj_sha1_context* ctx) {
    mbedtls_sha1_init(sha1_ctx_of(ctx));
    mbedtls_sha1_starts_ret(sha1_ctx_of(ctx));
}

void pj_sha1_update(pj_sha1_context* ctx, const void* data, pj_size_t len) {
    mbedtls_sha1_update_ret(sha1_ctx_of(ctx), static_cast<const unsigned char*>(data), len);
}

void pj_sha1_final(pj_sha1_context* ctx, pj_uint8_t digest[20]) {
    mbedtls_sha1_finish_ret(sha1_ctx_of(ctx), digest);
    mbedtls_sha1_free(sha1_ctx_of(ctx));
}

void pj_hmac_sha1_init(pj_hmac_sha1_context* ctx, const void* key, pj_size_t key_len) {
    pj_uint8_t k[kBlock] = {};
    // A key over 64 bytes is replaced by its 20-byte digest and a shorter one is used as it is;
    // the zeros in k fill the rest in both cases.
    if (key_len > kBlock) {
        pj_sha1_context h;
        pj_sha1_init(&h);
        pj_sha1_update(&h, key, key_len);
        pj_sha1_final(&h, k);
    } else if (key_len > 0) {
        std::memcpy(k, key, key_len);
    }
    pj_uint8_t inner_pad[kBlock];
    for (pj_size_t i = 0; i < kBlock; ++i) {
        // Key byte 0x0b gives 0x3d here and 0x57 in the outer pad.
        inner_pad[i] = k[i] ^ 0x36;
        ctx->outer_pad[i] = k[i] ^ 0x5c;
    }
    pj_sha1_init(&ctx->inner);
    pj_sha1_update(&ctx->inner, inner_pad, kBlock);
}

void pj_hmac_sha1_update(pj_hmac_sha1_context* ctx, const void* data, pj_size_t len) {
    pj_sha1_update(&ctx->inner, data, len);
}

void pj_hmac_sha1_final(pj_hmac_sha1_context* ctx, pj_uint8_t digest[20]) {
    pj_uint8_t inner[20];
    pj_sha1_final(&ctx->inner, inner);
    pj_sha1_context outer;
    pj_sha1_init(&outer);
    pj_sha1_update(&outer, ctx->outer_pad, kBlock);
    pj_sha1_update(&outer, inner, sizeof inner);
    pj_sha1_final(&outer, digest);
}

void pj_hmac_sha1(const void* data, pj_size_t len, const void* key, pj_size_t key_len,
                  pj_uint8_t digest[20]) {
    pj_hmac_sha1_context ctx;
    pj_hmac_sha1_init(&ctx, key, key_len);
    pj_hmac_sha1_update(&ctx, data, len);
    pj_hmac_sha1_final(&ctx, digest);
}
