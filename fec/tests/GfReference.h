// Reed-Solomon arithmetic for the tests, computed from the field itself without tables: carry-less
// multiplication reduced by 0x11D, generator polynomials as products of (x + alpha^r), and parity
// as the remainder of a long division.
#pragma once

#include <cstdint>
#include <vector>

namespace fennor::test {

inline uint8_t SlowMul(uint8_t a, uint8_t b) {
    unsigned product = 0;
    unsigned x = a;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<uint8_t>(product);
}

inline uint8_t SlowPow(uint8_t base, int exponent) {
    uint8_t r = 1;
    for (int i = 0; i < exponent; ++i) r = SlowMul(r, base);
    return r;
}

// Coefficients of the product of (x + alpha^(firstRoot + i)), i < roots, leading coefficient first.
inline std::vector<uint8_t> SlowGenerator(int firstRoot, int roots) {
    std::vector<uint8_t> g{1};
    for (int i = 0; i < roots; ++i) {
        const uint8_t root = SlowPow(2, firstRoot + i);
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= SlowMul(g[j], root);
        }
        g = next;
    }
    return g;
}

// The remainder of data(x) * x^roots divided by the generator; data[0] and the result's [0] are the
// highest-degree coefficients.
inline std::vector<uint8_t> SlowParity(const std::vector<uint8_t>& data, int firstRoot, int roots) {
    const std::vector<uint8_t> g = SlowGenerator(firstRoot, roots);
    std::vector<uint8_t> work(data);
    work.resize(data.size() + roots, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t coefficient = work[i];
        for (int j = 1; j <= roots; ++j) work[i + j] ^= SlowMul(coefficient, g[j]);
    }
    return std::vector<uint8_t>(work.begin() + data.size(), work.end());
}

}  // namespace fennor::test
