// Arithmetic in GF(2^8) with the field polynomial 0x11D (alpha = 2), the field of every code in
// this library, and the per-constant tables of the vector kernels.
#pragma once

#include <array>
#include <cstdint>

namespace fennor::gf {

// Bytes of one split table: the products of a constant with the 16 values of a low nibble, then
// with the 16 values of a high nibble (x = lo ^ hi, so c*x = table[lo] ^ table[16 + hi]). Entry 1
// is c.
constexpr int kSplitTableSize = 32;

namespace detail {
extern const std::array<uint8_t, 512> kExp;  // doubled: exp[log a + log b] needs no reduction
extern const std::array<uint8_t, 256> kLog;
extern const std::array<std::array<uint8_t, kSplitTableSize>, 256> kSplitTables;
extern const std::array<uint64_t, 256> kAffineMatrices;
extern const std::array<std::array<uint8_t, 256>, 256> kProducts;  // kProducts[a][b] = a * b
}  // namespace detail

inline uint8_t Mul(uint8_t a, uint8_t b) {
    return detail::kProducts[a][b];
}
// The multiplicative inverse of a non-zero element.
inline uint8_t Inverse(uint8_t a) {
    return detail::kExp[255 - detail::kLog[a]];
}

// The split table of c, one of 256 built in at compile time.
inline const uint8_t* SplitTable(uint8_t c) {
    return detail::kSplitTables[c].data();
}

// Multiplication by c as a bit matrix in the form of the GFNI affine instruction: byte 7 - i holds
// the input bits whose products with c have bit i set.
inline uint64_t AffineMatrix(uint8_t c) {
    return detail::kAffineMatrices[c];
}

// Row operations of the decoders' small matrices: one table look-up per byte.
// dst[0 .. n) ^= c * src[0 .. n)
inline void MulAddRow(uint8_t c, const uint8_t* src, uint8_t* dst, int n) {
    const uint8_t* product = detail::kProducts[c].data();
    for (int i = 0; i < n; ++i) dst[i] ^= product[src[i]];
}
// row[0 .. n) *= c
inline void ScaleRow(uint8_t c, uint8_t* row, int n) {
    const uint8_t* product = detail::kProducts[c].data();
    for (int i = 0; i < n; ++i) row[i] = product[row[i]];
}

}  // namespace fennor::gf
