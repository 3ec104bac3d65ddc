/*
 * Runs MD5 through mbed TLS inside the caller's opaque buffer: init, then update per piece, then
 * final, which also frees the context.
 */
#include "pj/md5.h"

#include <mbedtls/md5.h>

static_assert(sizeof(mbedtls_md5_context) <= sizeof(pj_md5_context::opaque));

namespace {
mbedtls_md5_context* md5_ctx_of(pj_md5_context* c) {
    return reinterpret_cast<mbedtls_md5_context*>(c->opaque);
}
}  // namespace

void pj_md5_init(pj_md5_context* ctx) {
    mbedtls_md5_init(md5_ctx_of(ctx));
    mbedtls_md5_starts_ret(md5_ctx_of(ctx));
}

void pj_md5_update(pj_md5_context* ctx, const void* data, pj_size_t len) {
    mbedtls_md5_update_ret(md5_ctx_of(ctx), static_cast<const unsigned char*>(data), len);
}

// After this the context needs pj_md5_init before it can be used again.
void pj_md5_final(pj_md5_context* ctx, pj_uint8_t digest[16]) {
    mbedtls_md5_finish_ret(md5_ctx_of(ctx), digest);
    mbedtls_md5_free(md5_ctx_of(ctx));
}
