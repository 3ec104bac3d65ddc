// Intel ISA-L, given the parity matrix of a manager (found by encoding unit blocks through the
// exports), must produce the very parity bytes of rs_fec_encode: an independent check of the field,
// the code and the kernels.
#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <random>
#include <vector>

#include "FecBlock.h"

namespace fennor::test {
namespace {

// Row p of the result is FEC packet p's parity over unit data packets: the weight of packet i in p.
std::vector<uint8_t> ParityMatrix(IRS_FEC_Manager* manager, int k, int m) {
    std::vector<uint8_t> matrix(m * k);
    for (int i = 0; i < k; ++i) {
        FecBlock unit(1, std::vector<uint16_t>(k, 1), m);
        for (int j = 0; j < k; ++j) unit.Data()[j][0] = i == j ? 1 : 0;
        unit.Encode(manager);
        for (int p = 0; p < m; ++p) matrix[p * k + i] = unit.Fec()[p][23];
    }
    return matrix;
}

TEST(IsalParityTest, IsalEncodesTheSameParity) {
    struct Case {
        int k, m, blockM, len;
    };
    for (Case c : {Case{4, 1, 1, 160}, Case{10, 4, 4, 1200}, Case{20, 4, 2, 1400},
                   Case{3, 2, 2, 17}, Case{50, 10, 10, 1000}, Case{128, 127, 127, 64}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " m " << c.m << " len " << c.len);
        auto manager = NewManager(c.k, c.m, c.len);
        ASSERT_TRUE(manager);
        // A block with fewer FEC packets than m uses the last rows of the manager's matrix.
        std::vector<uint8_t> matrix = ParityMatrix(manager.get(), c.k, c.blockM);
        std::vector<uint8_t> tables(32 * c.k * c.blockM);
        ec_init_tables(c.k, c.blockM, matrix.data(), tables.data());

        FecBlock block(c.len, std::vector<uint16_t>(c.k, c.len), c.blockM, c.k * 31 + c.m);
        ASSERT_EQ(block.Encode(manager.get()), 0);
        std::vector<std::vector<uint8_t>> coding(c.blockM, std::vector<uint8_t>(c.len));
        std::vector<uint8_t*> data;
        std::vector<uint8_t*> out;
        for (auto& d : block.Data()) data.push_back(d.data());
        for (auto& o : coding) out.push_back(o.data());
        ec_encode_data(c.len, c.k, c.blockM, tables.data(), data.data(), out.data());
        for (int p = 0; p < c.blockM; ++p) {
            ASSERT_TRUE(std::equal(coding[p].begin(), coding[p].end(), block.Fec()[p].begin() + 23))
                << "parity row " << p;
        }
    }
}

}  // namespace
}  // namespace fennor::test
