// Internal: network-order reads and writes of 16- and 32-bit numbers.
#pragma once

#include "pj/types.h"

// Bytes 0x12, 0x34 give 0x1234 on any host; p needs no alignment.
inline pj_uint16_t stun_get16(const pj_uint8_t* p) {
    return static_cast<pj_uint16_t>((p[0] << 8) | p[1]);
}
inline pj_uint32_t stun_get32(const pj_uint8_t* p) {
    // Widened before shifting, since a first byte of 0x80 or more would not fit a signed int.
    return (pj_uint32_t{p[0]} << 24) | (pj_uint32_t{p[1]} << 16) | (pj_uint32_t{p[2]} << 8) | p[3];
}
// Bits above the low 16 are dropped.
inline void stun_put16(pj_uint8_t* p, unsigned v) {
    p[0] = static_cast<pj_uint8_t>(v >> 8);
    p[1] = static_cast<pj_uint8_t>(v);
}
inline void stun_put32(pj_uint8_t* p, pj_uint32_t v) {
    stun_put16(p, v >> 16);
    stun_put16(p + 2, v & 0xFFFF);
}
