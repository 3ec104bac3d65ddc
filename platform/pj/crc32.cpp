/*
 * Computes CRC-32 with zlib, in one call or continued over several pieces.
 */
#include "pj/crc32.h"

#include <zlib.h>

pj_uint32_t pj_crc32_update(pj_uint32_t crc, const void* data, pj_size_t len) {
    const auto* p = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (len > 0) {
        // zlib's length is a uInt, so larger input goes in steps of 1 GiB.
        uInt chunk = len > 0x40000000u ? 0x40000000u : static_cast<uInt>(len);
        c = crc32(c, p, chunk);
        p += chunk;
        len -= chunk;
    }
    return static_cast<pj_uint32_t>(c);
}

pj_uint32_t pj_crc32_calc(const void* data, pj_size_t len) {
    return pj_crc32_update(0, data, len);
}
