// MD5 digests (mbed TLS).
#pragma once

#include "pj/types.h"

// Caller-owned storage for the mbed TLS context; md5.cpp asserts at compile time that it fits.
struct pj_md5_context {
    alignas(8) unsigned char opaque[128];
};

void pj_md5_init(pj_md5_context* ctx);
void pj_md5_update(pj_md5_context* ctx, const void* data, pj_size_t len);
void pj_md5_final(pj_md5_context* ctx, pj_uint8_t digest[16]);
