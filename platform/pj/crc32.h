// CRC-32 of RFC 5389's FINGERPRINT (the ISO-HDLC polynomial, as zlib computes it).
#pragma once

#include "pj/types.h"

pj_uint32_t pj_crc32_calc(const void* data, pj_size_t len);
// Continues a CRC over more bytes; start with crc 0.
pj_uint32_t pj_crc32_update(pj_uint32_t crc, const void* data, pj_size_t len);
