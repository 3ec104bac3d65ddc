// One manager meeting many block shapes and loss patterns in turn: the encoder's prepared shape and
// the decoder's kept erasure patterns must never answer for a block they do not fit, also after a
// pattern was pushed out and comes back, and after the coding level changed in between.
#include <gtest/gtest.h>

#include <vector>

#include "CodingLevelTest.h"
#include "FecBlock.h"

namespace fennor::test {
namespace {

using PlanReuseTest = CodingLevelTest;

struct Shape {
    std::vector<uint16_t> lengths;
    int fecCount;
    uint32_t seed;
};

struct Pattern {
    int shape;              // index into the shapes
    std::vector<int> lost;  // packet indices, data first
};

TEST_P(PlanReuseTest, ShapesAndLossPatternsInTurnOnOneManager) {
    // Full blocks, fewer data packets, fewer FEC packets; lengths above and below the widest
    // vector.
    const std::vector<Shape> shapes = {
        {std::vector<uint16_t>(6, 160), 3, 1},
        {{200, 20, 160, 90}, 3, 2},
        {{40, 40, 40, 40, 40, 40}, 2, 3},
    };
    // More patterns than are kept; some share their lost data rows but differ in the FEC packets
    // received or in the block's data count.
    const std::vector<Pattern> patterns = {
        {0, {1}},       {0, {1, 6}},    {0, {1, 8}},    {1, {1}},    {0, {1, 7, 8}}, {1, {1, 5, 6}},
        {0, {0, 2, 5}}, {1, {1, 3, 4}}, {2, {1, 6}},    {2, {1, 7}}, {0, {5}},       {1, {0, 2, 3}},
        {2, {0, 5}},    {0, {1, 6, 7}}, {0, {3, 4, 5}}, {1, {2}},
    };
    auto manager = NewManager(6, 3, 200);
    ASSERT_NE(manager, nullptr);
    for (int round = 0; round < 3; ++round) {
        // The middle round runs at another level than the plans were prepared for.
        SetCodingLevel(round == 1 ? BestCodingLevel() : GetParam());
        for (size_t p = 0; p < patterns.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "round " << round << " pattern " << p);
            const Shape& shape = shapes[patterns[p].shape];
            FecBlock block(200, shape.lengths, shape.fecCount, shape.seed + round);
            FecBlock reference = block;
            ASSERT_EQ(block.Encode(manager.get()), 0);
            ASSERT_EQ(reference.Encode(NewManager(6, 3, 200).get()), 0);
            for (int f = 0; f < shape.fecCount; ++f) {
                // Bytes 2-3 hold the manager's running sequence number.
                block.Fec()[f][2] = reference.Fec()[f][2];
                block.Fec()[f][3] = reference.Fec()[f][3];
            }
            ASSERT_EQ(block.Fec(), reference.Fec());
            for (int i : patterns[p].lost) block.Lose(i);
            ASSERT_EQ(block.Decode(manager.get()), 0);
            EXPECT_TRUE(block.DataIntact());
            EXPECT_EQ(block.DecodedLengths(), shape.lengths);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlanReuseTest, AllCodingLevels(), LevelName);

}  // namespace
}  // namespace fennor::test
