// fec_encode, the plain block encoder with the library-wide RS(155, 151) code.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CodingLevelTest.h"
#include "GfReference.h"
#include "fennor.h"

namespace fennor::test {
namespace {

// Random data rows come from a fixed seed, so a failing run repeats; the parity rows start as
// zeros for fec_encode to fill. The vectors own the bytes, and Encode only builds arrays of
// pointers into them for one call.
struct Rows {
    Rows(int count, int len, int parityRows, uint32_t seed = 5)
        : data(count, std::vector<uint8_t>(len)), parity(parityRows, std::vector<uint8_t>(len)) {
        std::mt19937 rng(seed);
        for (auto& row : data) {
            for (auto& b : row) b = static_cast<uint8_t>(rng());
        }
    }
    int Encode(int rowLen, int totalLen) {
        return Encode(rowLen, static_cast<int>(parity.size()), totalLen);
    }
    // Takes the parity count apart from the rows allocated, so that refused values such as 0 or -1
    // can be passed. An accepted call needs at least parityRows rows in parity.
    int Encode(int rowLen, int parityRows, int totalLen) {
        std::vector<uint8_t*> rows;
        std::vector<uint8_t*> out;
        for (auto& r : data) rows.push_back(r.data());
        for (auto& p : parity) out.push_back(p.data());
        return fec_encode(rowLen, parityRows, totalLen, rows.data(), out.data());
    }
    // Parity symbol q of column j, by long division over the first 151 rows.
    uint8_t Expected(int q, int j) const {
        // A block of fewer than 151 rows leaves zeros at the end of the column: with 10 rows,
        // entries 10 to 150 stay 0.
        std::vector<uint8_t> column(151, 0);
        for (size_t i = 0; i < data.size() && i < 151; ++i) column[i] = data[i][j];
        return SlowParity(column, 101, 4)[q];
    }
    std::vector<std::vector<uint8_t>> data;
    std::vector<std::vector<uint8_t>> parity;
};

TEST(RowBlockEncoderTest, RefusesBadSizes) {
    struct Case {
        int rowLen, parityRows, totalLen, result;
    };
    // A total of 10 is no multiple of row length 3, hence -10. With one-byte rows a total of 249
    // passes and 250 is refused, and a fifth parity row gives -12.
    for (Case c :
         {Case{0, 4, 10, -11}, Case{-2, 4, 10, -11}, Case{3, 4, 10, -10}, Case{2, 4, 0, -11},
          Case{2, 4, -4, -11}, Case{2, 0, 10, -11}, Case{2, -1, 10, -11}, Case{1, 4, 250, -11},
          Case{2, 5, 10, -12}, Case{1, 4, 249, 0}}) {
        Rows rows(250, 2, 5);
        EXPECT_EQ(rows.Encode(c.rowLen, c.parityRows, c.totalLen), c.result)
            << c.rowLen << " " << c.parityRows << " " << c.totalLen;
    }
}

using RowBlockLevelTest = CodingLevelTest;

TEST_P(RowBlockLevelTest, ParityIsTheLibraryCodesRemainder) {
    struct Case {
        int rows, len, parityRows;
    };
    for (Case c :
         {Case{1, 1, 4}, Case{10, 100, 4}, Case{151, 70, 4}, Case{30, 33, 2}, Case{5, 64, 1}}) {
        Rows rows(c.rows, c.len, c.parityRows);
        ASSERT_EQ(rows.Encode(c.len, c.rows * c.len), 0);
        for (int p = 0; p < c.parityRows; ++p) {
            for (int j = 0; j < c.len; ++j) {
                // With fewer than 4 parity rows the last symbols are kept: for 2 rows, rows 0 and
                // 1 hold symbols 4 - 2 + 0 = 2 and 3.
                ASSERT_EQ(rows.parity[p][j], rows.Expected(4 - c.parityRows + p, j))
                    << c.rows << " rows, parity row " << p << " byte " << j;
            }
        }
    }
}

TEST_P(RowBlockLevelTest, RowsAfterTheCodesDataLengthDoNotCount) {
    Rows rows(200, 40, 4);
    ASSERT_EQ(rows.Encode(40, 200 * 40), 0);
    // A copy, because the second Encode writes into the same parity rows.
    const auto parity = rows.parity;
    for (size_t i = 151; i < 200; ++i) rows.data[i].assign(40, 0x5A);
    ASSERT_EQ(rows.Encode(40, 200 * 40), 0);
    EXPECT_EQ(rows.parity, parity);
    EXPECT_EQ(parity[3][7], rows.Expected(3, 7));
}

INSTANTIATE_TEST_SUITE_P(Levels, RowBlockLevelTest, AllCodingLevels(), LevelName);

}  // namespace
}  // namespace fennor::test
