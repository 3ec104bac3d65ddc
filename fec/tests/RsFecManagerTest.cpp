// The FEC manager through its exports: packet layout, numbering, parameter checks and life cycle.
#include <gtest/gtest.h>

#include <vector>

#include "FecBlock.h"
#include "GfReference.h"
#include "fennor.h"

namespace fennor::test {
namespace {

TEST(RsFecManagerTest, FecPacketLayoutIsByteExact) {
    auto manager = NewManager(3, 2, 16);
    FecBlock block(16, {1, 1, 1}, 2);
    // The three first bytes form column 0, 01 02 03; each row is then grown to 16 bytes with
    // zeros.
    block.Data() = {{1}, {2}, {3}};
    block.Data()[0].resize(16);
    block.Data()[1].resize(16);
    block.Data()[2].resize(16);
    ASSERT_EQ(block.Encode(manager.get(), 0xA1B2C3D4, 0x0102, 0x0304), 0);
    // 30 bytes in all: a 23-byte header, one parity byte because L is 1, and a two-byte length for
    // each of the 3 packets.
    const std::vector<uint8_t> expected0 = {
        0x80, 0x7F, 0x00, 0x00, 0, 0, 0, 0,  // version, payload type, FEC sequence 0, timestamp
        0xD4, 0xC3, 0xB2, 0xA1,              // ssrc as given (machine order)
        0x02, 0x01, 0x04, 0x03,              // seq_a, seq_b as given
        2,    0,    1,    0,    1, 0, 3,     // m, index, L, L, k
        0x4A,                                // parity symbol 0 of column 01 02 03
        1,    0,    1,    0,    1, 0};       // the lengths
    EXPECT_EQ(std::vector<uint8_t>(block.Fec()[0].begin(), block.Fec()[0].begin() + 30), expected0);
    EXPECT_EQ(block.Fec()[1][2], 1);   // sequence 1
    EXPECT_EQ(block.Fec()[1][17], 1);  // index 1
    EXPECT_EQ(block.Fec()[1][23], 0x98);
    EXPECT_EQ(block.Fec()[0][30], kUntouched);

    int seqA = 0;
    int seqB = 0;
    rs_fec_get_rtp_packet_seq(block.Fec()[1].data(), &seqA, &seqB);
    EXPECT_EQ(seqA, 0x0102);
    EXPECT_EQ(seqB, 0x0304);
}

TEST(RsFecManagerTest, SequenceNumberCountsEveryFecPacketAndWraps) {
    auto manager = NewManager(4, 2, 16);
    FecBlock empty(16, {}, 2);
    ASSERT_EQ(empty.Encode(manager.get()), 0);
    // A block without data packets: m bare 23-byte packets.
    EXPECT_EQ(empty.Fec()[0][18], 0);
    EXPECT_EQ(empty.Fec()[0][22], 0);
    EXPECT_EQ(empty.Fec()[0][23], kUntouched);
    ASSERT_EQ(empty.Encode(manager.get()), 0);
    EXPECT_EQ(empty.Fec()[0][2], 2);
    EXPECT_EQ(empty.Fec()[1][2], 3);
    // Two blocks are done, so this brings the count to 32768 blocks of 2 packets. That uses up
    // 65536 numbers, and the next block starts at 0 again.
    for (int i = 2; i < 32768; ++i) empty.Encode(manager.get());
    ASSERT_EQ(empty.Encode(manager.get()), 0);
    EXPECT_EQ(empty.Fec()[0][2], 0);  // 65536 packets later
    EXPECT_EQ(empty.Fec()[0][3], 0);
    FecBlock block(300, {300}, 2);
    // Numbers 0 and 1 went to the last empty block, so 127 blocks take 2 to 255 and the second
    // packet of the last one carries 255. The block after takes 256 and 257, and 257 is bytes 01
    // 01.
    for (int i = 0; i < 127; ++i) block.Encode(manager.get());
    EXPECT_EQ(block.Fec()[1][2], 0xFF);  // least significant byte first
    EXPECT_EQ(block.Fec()[1][3], 0x00);
    block.Encode(manager.get());
    EXPECT_EQ(block.Fec()[1][2], 0x01);
    EXPECT_EQ(block.Fec()[1][3], 0x01);
}

TEST(RsFecManagerTest, FewerFecPacketsCarryTheLastParitySymbols) {
    auto manager = NewManager(5, 4, 8);
    FecBlock block(8, {8, 8, 3, 8}, 2);
    ASSERT_EQ(block.Encode(manager.get()), 0);
    for (int j = 0; j < 8; ++j) {
        std::vector<uint8_t> column(5, 0);  // the fifth packet counts as empty
        // Multiplying by the comparison gives 0 past a packet's end: the packet of length 3 adds
        // nothing from column 3 on.
        for (int i = 0; i < 4; ++i) column[i] = block.Data()[i][j] * (j < block.Lengths()[i]);
        const std::vector<uint8_t> parity = SlowParity(column, 1, 4);
        // The code has four parity symbols because the manager's m is 4; the two packets of this
        // block carry symbols 2 and 3, not 0 and 1.
        EXPECT_EQ(block.Fec()[0][23 + j], parity[2]);
        EXPECT_EQ(block.Fec()[1][23 + j], parity[3]);
    }
}

TEST(RsFecManagerTest, CompleteBlockNeedsNoDecoding) {
    auto manager = NewManager(4, 2, 64);
    FecBlock block(64, {10, 20, 30, 40}, 2);
    ASSERT_EQ(block.Encode(manager.get()), 0);
    block.Lose(5);
    EXPECT_EQ(block.Decode(manager.get()), 0);
    EXPECT_EQ(block.DecodedLengths(), std::vector<uint16_t>(4, 0));  // not written
    // Losing index 4 on top of 5 turns the result from 0 into -5, although none of the data
    // packets 0 to 3 was lost.
    block.Lose(4);
    EXPECT_EQ(block.Decode(manager.get()), -5);
}

TEST(RsFecManagerTest, EncodeRefusesBlocksOutsideItsSettings) {
    auto manager = NewManager(3, 2, 10);
    struct Case {
        std::vector<uint16_t> lengths;
        int m;
        int result;
    };
    // The result is -1 for more than k packets, -2 for more than m FEC packets and -3 for too many
    // bytes, here 3 x 1000. The last case breaks both counts and shows that k is tested first.
    for (const Case& c : {Case{{5, 5, 5, 5}, 2, -1}, Case{{5, 5}, 3, -2}, Case{{10, 10, 10}, 2, 0},
                          Case{{1000, 1000, 1000}, 2, -3}, Case{{10, 10, 10, 10}, 3, -1}}) {
        FecBlock block(1000, c.lengths, c.m);
        EXPECT_EQ(block.Encode(manager.get()), c.result);
        if (c.result != 0) {
            for (const auto& fec : block.Fec()) {
                EXPECT_EQ(fec, std::vector<uint8_t>(fec.size(), kUntouched));
            }
        }
    }
    // 2550 bytes fit the matrix of max_len 10: one packet may be longer than max_len.
    FecBlock longOne(2550, {2550}, 1);
    EXPECT_EQ(longOne.Encode(manager.get()), 0);
}

TEST(RsFecManagerTest, UninitialisedManagerRefusesWork) {
    ManagerPtr manager(CreateRSFEC());
    FecBlock block(16, {4, 4}, 1);
    EXPECT_EQ(block.Encode(manager.get()), -4);
    block.Lose(0);
    EXPECT_EQ(block.Decode(manager.get()), -4);
    // Encode gives a null manager the same -4 as one that was not initialised, while rs_fec_init
    // answers null with -1.
    EXPECT_EQ(block.Encode(nullptr), -4);
    EXPECT_EQ(rs_fec_init(nullptr, 4, 2, 100), -1);
    DestroyRSFEC(nullptr);
    rs_fec_delete(nullptr);
    rs_fec_delete(rs_fec_new(42));
}

TEST(RsFecManagerTest, FailedInitKeepsThePreviousSetUp) {
    auto manager = NewManager(4, 2, 100);
    ASSERT_TRUE(manager);
    FecBlock before(100, {100, 50, 100, 7}, 2);
    ASSERT_EQ(before.Encode(manager.get()), 0);

    struct Case {
        int k, m, maxLen;
    };
    // The sum k + m may reach 255 but not pass it: 200 + 56 = 256 is refused here, and 200 + 55 is
    // accepted at the end of the test.
    for (Case c : {Case{0, 2, 100}, Case{4, -1, 100}, Case{200, 56, 100}, Case{4, 2, -1},
                   Case{4, 2, 1 << 30}}) {
        EXPECT_EQ(rs_fec_init(manager.get(), c.k, c.m, c.maxLen), -1)
            << c.k << " " << c.m << " " << c.maxLen;
    }
    FecBlock after(100, {100, 50, 100, 7}, 2);
    ASSERT_EQ(after.Encode(manager.get()), 0);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(after.Fec()[f][2], before.Fec()[f][2] + 2);  // the numbering went on
        // The sequence number is the one expected difference, so it is evened out before the
        // packets are compared whole.
        after.Fec()[f][2] = before.Fec()[f][2];
        EXPECT_EQ(after.Fec()[f], before.Fec()[f]);
    }
    // Two lost data packets are as many as two FEC packets can restore, so this needs both of them
    // to be right.
    after.Lose(1);
    after.Lose(3);
    EXPECT_EQ(after.Decode(manager.get()), 0);
    EXPECT_TRUE(after.DataIntact());

    // A repeated Init reconfigures and restarts the numbering.
    ASSERT_EQ(rs_fec_init(manager.get(), 200, 55, 100), 0);
    ASSERT_EQ(after.Encode(manager.get()), 0);
    EXPECT_EQ(after.Fec()[0][2], 0);
}

}  // namespace
}  // namespace fennor::test
