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
// Branch-free products: kZeroExps[kZeroLogs[a] + kZeroLogs[b]] = a * b, zero included.
constexpr uint16_t kZeroLog = 511;
extern const std::array<uint16_t, 256> kZeroLogs;
extern const std::array<uint8_t, 1024> kZeroExps;
}  // namespace detail

inline uint8_t Mul(uint8_t a, uint8_t b) {
    return detail::kZeroExps[detail::kZeroLogs[a] + detail::kZeroLogs[b]];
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

// Row operations of the decoders' small matrices, without branches.
// dst[0 .. n) ^= c * src[0 .. n)
inline void MulAddRow(uint8_t c, const uint8_t* src, uint8_t* dst, int n) {
    const uint8_t* exps = detail::kZeroExps.data() + detail::kZeroLogs[c];
    for (int i = 0; i < n; ++i) dst[i] ^= exps[detail::kZeroLogs[src[i]]];
}
// row[0 .. n) *= c
inline void ScaleRow(uint8_t c, uint8_t* row, int n) {
    const uint8_t* exps = detail::kZeroExps.data() + detail::kZeroLogs[c];
    for (int i = 0; i < n; ++i) row[i] = exps[detail::kZeroLogs[row[i]]];
}

}  // namespace fennor::gf
