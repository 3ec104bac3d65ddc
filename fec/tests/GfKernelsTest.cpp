/*
 * Checks the GF(256) arithmetic and the vector kernels against SlowMul, which multiplies bit by
 * bit without tables. The field test covers every pair of bytes, and for each multiplier also its
 * split table, row operations, affine matrix and inverse. The kernel test then runs gf::DotProduct
 * at the coding level chosen by the fixture and compares each output byte with a sum of slow
 * products.
 */
#include "GfKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CodingLevelTest.h"
#include "GfField.h"
#include "GfReference.h"

namespace fennor::test {
namespace {

TEST(GfFieldTest, ProductsAndInversesMatchTheField) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(gf::Mul(a, b), SlowMul(a, b)) << a << "*" << b;
        }
        // The first 16 entries hold products of the low nibble, the next 16 those of the high
        // nibble. A full product is the XOR of two entries: for 0xB7, t[7] ^ t[16 + 11].
        const uint8_t* t = gf::SplitTable(a);
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(t[x], SlowMul(a, x));
            ASSERT_EQ(t[16 + x], SlowMul(a, x << 4));
        }
        std::vector<uint8_t> row(256);
        for (int x = 0; x < 256; ++x) row[x] = static_cast<uint8_t>(x);
        const std::vector<uint8_t> src = row;
        gf::MulAddRow(a, src.data(), row.data(), 256);
        for (int x = 0; x < 256; ++x) ASSERT_EQ(row[x], x ^ SlowMul(a, x));
        gf::ScaleRow(a, row.data(), 256);
        // The row still holds x ^ a*x from the step before, so scaling multiplies that sum. With a
        // = 2 and x = 3, the row holds 3 ^ 6 = 5 and becomes 10.
        for (int x = 0; x < 256; ++x) ASSERT_EQ(row[x], SlowMul(a, x ^ SlowMul(a, x)));
        // Row 7 - i of the affine matrix: the input bits whose products have bit i set.
        const uint64_t matrix = gf::AffineMatrix(a);
        for (int in = 0; in < 8; ++in) {
            for (int out = 0; out < 8; ++out) {
                // Output bit 0 sits in the top byte and output bit 7 in the lowest. For a = 1 the
                // matrix is therefore 0x0102040810204080.
                ASSERT_EQ((matrix >> (8 * (7 - out) + in)) & 1, (SlowMul(a, 1 << in) >> out) & 1u);
            }
        }
        // Zero has no inverse.
        if (a != 0) {
            ASSERT_EQ(gf::Mul(a, gf::Inverse(a)), 1) << a;
        }
    }
}

using GfKernelTest = CodingLevelTest;

// Every length around the vector widths, with sources and outputs at odd offsets.
TEST_P(GfKernelTest, DotProductMatchesTheField) {
    std::mt19937 rng(11);
    struct Shape {
        int nsrc, nout;
    };
    // With no sources the output must become all zeros, not keep its old bytes.
    for (Shape shape : {Shape{0, 1}, Shape{1, 1}, Shape{3, 2}, Shape{5, 5}, Shape{7, 9}}) {
        for (size_t len :
             {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129, 160, 192, 200, 1200, 1400}) {
            std::vector<std::vector<uint8_t>> src(shape.nsrc, std::vector<uint8_t>(len + 1));
            // The 0xEE fill gives one guard byte on either side of the output, and also exposes a
            // kernel that adds to old contents instead of overwriting them.
            std::vector<std::vector<uint8_t>> out(shape.nout, std::vector<uint8_t>(len + 2, 0xEE));
            std::vector<std::vector<uint8_t>> coefficients(shape.nout,
                                                           std::vector<uint8_t>(shape.nsrc + 1));
            std::vector<const uint8_t*> srcPtr;
            std::vector<uint8_t*> outPtr;
            std::vector<const uint8_t*> coefficientPtr;
            for (auto& s : src) {
                for (auto& b : s) b = static_cast<uint8_t>(rng());
                srcPtr.push_back(s.data() + 1);
            }
            for (int o = 0; o < shape.nout; ++o) {
                // Starting at 1 leaves the coefficient of source 0 at zero, so that source must
                // contribute nothing; the shape with one source expects only zeros.
                for (int s = 1; s < shape.nsrc; ++s)
                    coefficients[o][s] = static_cast<uint8_t>(rng());
                outPtr.push_back(out[o].data() + 1);
                coefficientPtr.push_back(coefficients[o].data());
            }
            gf::DotProduct(len, shape.nsrc, srcPtr.data(), shape.nout, outPtr.data(),
                           coefficientPtr.data());
            for (int o = 0; o < shape.nout; ++o) {
                ASSERT_EQ(out[o][0], 0xEE);
                ASSERT_EQ(out[o][len + 1], 0xEE);
                for (size_t i = 0; i < len; ++i) {
                    uint8_t expected = 0;
                    for (int s = 0; s < shape.nsrc; ++s) {
                        expected ^= SlowMul(coefficients[o][s], srcPtr[s][i]);
                    }
                    ASSERT_EQ(outPtr[o][i], expected)
                        << "len " << len << " out " << o << " of " << shape.nout << " byte " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, GfKernelTest,
                         ::testing::Values(CodingLevel::kScalar, CodingLevel::kSsse3,
                                           CodingLevel::kAvx2, CodingLevel::kAvx2Gfni,
                                           CodingLevel::kAvx512, CodingLevel::kAvx512Gfni),
                         LevelName);

}  // namespace
}  // namespace fennor::test
