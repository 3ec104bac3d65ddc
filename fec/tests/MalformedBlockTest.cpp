// Blocks whose description or FEC packets do not fit the buffers or the manager's settings are
// refused before anything is read beyond a buffer or written; run under ASan.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FecBlock.h"

namespace fennor::test {
namespace {

constexpr int kMaxLen = 48;

struct Malformed {
    const char* name;
    std::function<void(FecBlock&)> damage;
    int n;  // the block's n, -1 for k + FEC count
    int result;
};

void PutLength(std::vector<uint8_t>& fec, int at, uint16_t value) {
    fec[at] = static_cast<uint8_t>(value);
    fec[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(MalformedBlockTest, IsRefusedWithoutTouchingMemory) {
    const std::vector<Malformed> cases = {
        {"L beyond max_len",
         [](FecBlock& b) {
             for (auto& f : b.Fec()) PutLength(f, 18, 60000);
         },
         -1, -10},
        {"L differs between FEC packets", [](FecBlock& b) { PutLength(b.Fec()[0], 18, 20); }, -1,
         -10},
        {"k of the packet differs",
         [](FecBlock& b) {
             for (auto& f : b.Fec()) f[22] = 200;
         },
         -1, -10},
        {"listed length beyond L", [](FecBlock& b) { PutLength(b.Fec()[2], 23 + kMaxLen, 49); }, -1,
         -10},
        {"flag other than 0 or 1", [](FecBlock& b) { b.Present()[5] = 2; }, -1, -10},
        {"n below k", [](FecBlock&) {}, 3, -10},
        {"FEC packet in the wrong slot", [](FecBlock& b) { b.Fec()[1][17] = 2; }, -1, -7},
        {"FEC count differs from the packets'",
         [](FecBlock& b) {
             for (auto& f : b.Fec()) f[16] = 2;
         },
         -1, -8},
        // More FEC slots than the manager's m: the unsent count would wrap below zero.
        {"more FEC packets than m", [](FecBlock& b) { b.AddFecSlots(2); }, 9, -8},
    };
    for (const Malformed& c : cases) {
        auto manager = NewManager(4, 3, kMaxLen);
        FecBlock block(kMaxLen, {kMaxLen, 30, kMaxLen, 1}, 3);
        ASSERT_EQ(block.Encode(manager.get()), 0);
        block.Lose(1);
        block.Lose(3);
        c.damage(block);
        EXPECT_EQ(block.Decode(manager.get(), c.n), c.result) << c.name;
        EXPECT_TRUE(block.LostUntouched()) << c.name;
        EXPECT_EQ(block.DecodedLengths(), std::vector<uint16_t>(4, 0)) << c.name;
    }
}

TEST(MalformedBlockTest, BlockWithMoreDataPacketsThanTheManagersIsRefused) {
    auto manager = NewManager(3, 2, kMaxLen);
    FecBlock block(kMaxLen, {5, 5, 5, 5}, 2);
    block.Lose(0);
    EXPECT_EQ(block.Decode(manager.get()), -10);
    EXPECT_TRUE(block.LostUntouched());
}

// A manager set up for max_len 0 carries only empty packets, whose buffers may be null: a lost one
// is rebuilt as empty without a copy through a null pointer (UBSan).
TEST(MalformedBlockTest, EmptyPacketsWithoutBuffersAreRebuiltEmpty) {
    auto manager = NewManager(2, 2, 0);
    FecBlock block(0, {0, 0}, 2);
    ASSERT_EQ(block.Encode(manager.get()), 0);
    block.Lose(0);
    EXPECT_EQ(block.Decode(manager.get()), 0);
    EXPECT_EQ(block.DecodedLengths(), std::vector<uint16_t>(2, 0));
}

}  // namespace
}  // namespace fennor::test
