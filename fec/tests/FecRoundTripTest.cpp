// Round trips through the exports at every coding level: every loss pattern up to the block's FEC
// count is rebuilt, more losses fail, and corrupted blocks give the column decoder's result.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "CodingLevelTest.h"
#include "FecBlock.h"

namespace fennor::test {
namespace {

using FecRoundTripTest = CodingLevelTest;

// Calls f with every mask of `total` bits that has `bits` bits set.
template <class F>
void ForEachMask(int total, int bits, F f) {
    if (bits > total) return;
    if (bits == 0) return f(0u);
    for (uint32_t mask = (1u << bits) - 1; mask < (1u << total);) {
        f(mask);
        const uint32_t low = mask & -mask;
        const uint32_t ripple = mask + low;
        mask = (((ripple ^ mask) >> 2) / low) | ripple;
    }
}

struct RoundTrip {
    int k, m;                       // the manager's
    int blockM;                     // FEC packets of the block
    std::vector<uint16_t> lengths;  // the block's data packets
};

std::vector<RoundTrip> RoundTrips() {
    return {
        {1, 1, 1, {5}},
        {3, 2, 2, {1, 0, 37}},
        {4, 4, 4, {64, 17, 70, 64}},
        {6, 4, 2, {65, 1, 300, 2}},  // fewer data and FEC packets than the manager's
        {10, 4, 4, {100, 100, 99, 100, 3, 100, 100, 100, 64, 100}},
        {20, 4, 4, std::vector<uint16_t>(20, 17)},
    };
}

TEST_P(FecRoundTripTest, EveryLossPatternUpToTheFecCountIsRebuilt) {
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " m " << c.m << " block k "
                                        << c.lengths.size() << " m " << c.blockM);
        auto manager = NewManager(c.k, c.m, 300);
        FecBlock block(300, c.lengths, c.blockM);
        ASSERT_EQ(block.Encode(manager.get()), 0);
        const int total = block.DataCount() + c.blockM;
        const uint32_t dataMask = (1u << block.DataCount()) - 1;
        for (int lost = 0; lost <= c.blockM; ++lost) {
            ForEachMask(total, lost, [&](uint32_t mask) {
                block.Restore();
                block.LoseMask(mask);
                const int result = block.Decode(manager.get());
                if (mask == ((1u << total) - 1) - dataMask) {
                    ASSERT_EQ(result, -5) << mask;  // no FEC packet arrived
                } else if ((mask & dataMask) == 0) {
                    ASSERT_EQ(result, 0) << mask;
                    ASSERT_EQ(block.DecodedLengths(), std::vector<uint16_t>(c.lengths.size(), 0));
                } else {
                    ASSERT_EQ(result, 0) << mask;
                    ASSERT_TRUE(block.DataIntact()) << mask;
                    ASSERT_EQ(block.DecodedLengths(), c.lengths);
                }
            });
        }
    }
}

TEST_P(FecRoundTripTest, MoreLossesThanFecPacketsFail) {
    for (const RoundTrip& c : RoundTrips()) {
        if (c.lengths.size() > 10) continue;  // the smaller blocks show it
        auto manager = NewManager(c.k, c.m, 300);
        FecBlock block(300, c.lengths, c.blockM);
        ASSERT_EQ(block.Encode(manager.get()), 0);
        const int total = block.DataCount() + c.blockM;
        ForEachMask(total, c.blockM + 1, [&](uint32_t mask) {
            block.Restore();
            block.LoseMask(mask);
            const int lostFec = std::popcount(mask >> block.DataCount());
            ASSERT_EQ(block.Decode(manager.get()), lostFec == c.blockM ? -5 : -6) << mask;
            ASSERT_TRUE(block.LostUntouched());
        });
    }
}

// A received packet corrupted in transit: where FEC packets beyond the losses arrived, the decoder
// corrects or refuses as the column decoder does.
struct Corruption {
    const char* name;
    std::vector<int> lost;       // packet indices, data first
    std::vector<int> dataBytes;  // byte 10 of these data packets is flipped ...
    std::vector<int> fecBytes;   // ... and byte 23 + 10 of these FEC packets
    bool repaired;               // the column decoder rebuilds the sent data
};

struct Outcome {
    int result;
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint16_t> lengths;
    bool operator==(const Outcome&) const = default;
};

Outcome DecodeCorrupted(const Corruption& c, CodingLevel level, bool* intact) {
    SetCodingLevel(level);
    auto manager = NewManager(6, 4, 64);
    FecBlock block(64, {64, 40, 64, 64, 12, 64}, 4);
    block.Encode(manager.get());
    for (int i : c.lost) block.Lose(i);
    for (int i : c.dataBytes) block.Data()[i][10] ^= 0x3C;
    for (int i : c.fecBytes) block.Fec()[i][23 + 10] ^= 0xA5;
    Outcome out{block.Decode(manager.get()), block.Data(), block.DecodedLengths()};
    for (int i : c.dataBytes) out.data[i][10] ^= 0x3C;  // undo the transit damage for the check
    *intact = out.data == FecBlock(64, {64, 40, 64, 64, 12, 64}, 4).Data();
    return out;
}

TEST_P(FecRoundTripTest, CorruptedBlocksDecodeAsTheColumnDecoderDoes) {
    const std::vector<Corruption> cases = {
        {"one data byte, three spare", {1}, {3}, {}, true},
        {"one parity byte, three spare", {0}, {}, {2}, true},
        {"two errors, two spare", {1, 2}, {0, 3}, {}, false},
        {"three errors in a column", {1}, {0, 2, 3}, {}, false},
        {"error without spare", {0, 1, 2, 3}, {5}, {}, false},
        {"lost FEC and an error", {1, 6}, {4}, {}, true},
    };
    for (const Corruption& c : cases) {
        bool referenceIntact = false;
        bool intact = false;
        const Outcome reference = DecodeCorrupted(c, CodingLevel::kColumn, &referenceIntact);
        const Outcome outcome = DecodeCorrupted(c, GetParam(), &intact);
        EXPECT_EQ(outcome, reference) << c.name;
        if (c.repaired) {
            EXPECT_TRUE(intact && reference.result == 0) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FecRoundTripTest, AllCodingLevels(), LevelName);

}  // namespace
}  // namespace fennor::test
