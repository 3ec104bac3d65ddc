// Arithmetic in GF(2^8) with the field polynomial 0x11D (alpha = 2), the field of every code in
// this library, and the split product tables that the vector kernels use.
#pragma once

#include <cstdint>

namespace fennor::gf {

// Bytes of one split table: the products of a constant with the 16 values of a low nibble, then
// with the 16 values of a high nibble (x = lo ^ hi, so c*x = table[lo] ^ table[16 + hi]).
constexpr int kSplitTableSize = 32;

uint8_t Mul(uint8_t a, uint8_t b);
// The multiplicative inverse of a non-zero element.
uint8_t Inverse(uint8_t a);
// The split table of c, one of 256 built in at compile time.
const uint8_t* SplitTable(uint8_t c);

}  // namespace fennor::gf
