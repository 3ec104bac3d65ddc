/*
 * Exercises Compressor's block format and its failure results through the shared instance. The
 * anonymous helpers build compressible or random input, and wrap compress and decompress so that a
 * test sees a block trimmed to its length and a plain result code. Some tests read header bytes of
 * blocks the compressor made, others feed the decompressor blocks built by hand or damaged on
 * purpose. The hand-built ones pin the decoder down independently of the encoder, which a round
 * trip alone cannot do.
 */
#include "src/sys/Compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using VYNFramework::Compressor;

namespace {

std::string json_like(size_t n) {
    static const std::string kPiece =
        R"({"key":"sip:10086","type":"sip","owner":"10086","expires":"60","value":"udp:10.0.0.7:5060"},)";
    std::string s;
    while (s.size() < n) s += kPiece;
    // The loop appends whole pieces and so may overshoot; the cut gives exactly n bytes, which the
    // tests at the 215/216 boundary depend on.
    s.resize(n);
    return s;
}

std::string random_bytes(size_t n, unsigned seed) {
    // A fixed seed yields the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

std::vector<char> compress(const std::string& in) {
    // The 400 spare bytes leave room for input that does not shrink, where the block is longer
    // than the input by its header of 3 or 9 bytes.
    std::vector<char> out(in.size() + 400);
    const int n = Compressor::instance()->compress(in.data(), static_cast<int>(in.size()),
                                                   out.data(), static_cast<int>(out.size()));
    // A failed call becomes an empty vector, so callers detect failure by the size.
    out.resize(n < 0 ? 0 : n);
    return out;
}

// The capacity is the output room offered to the decoder. On failure out keeps its full capacity,
// so callers must look at the returned -1 and not at the text.
int decompress(const std::vector<char>& block, std::string& out, size_t capacity) {
    out.assign(capacity, '\0');
    const int n = Compressor::instance()->decompress(block.data(), static_cast<int>(block.size()),
                                                     out.data(), static_cast<int>(out.size()));
    if (n >= 0) out.resize(n);
    return n;
}

// Plain char may be signed: without the cast a stored 215 would read as -41 and the comparisons
// with header values would fail.
uint8_t byte_at(const std::vector<char>& v, size_t i) {
    return static_cast<uint8_t>(v[i]);
}

// Reads a little-endian number. The top byte is widened to uint32_t before its shift, because as
// an int a value of 0x80 or more would be shifted into the sign bit.
uint32_t u32_at(const std::vector<char>& v, size_t i) {
    return byte_at(v, i) | byte_at(v, i + 1) << 8 | byte_at(v, i + 2) << 16 |
           uint32_t{byte_at(v, i + 3)} << 24;
}

}  // namespace

// Both sides of the boundary are checked: the short header holds block size and original size in
// one byte each, the long one in four bytes each, at offsets 1 and 5.
TEST(Compressor, HeaderIsThreeBytesUpTo215AndNineFrom216) {
    const auto short_block = compress(json_like(215));
    ASSERT_GT(short_block.size(), 3u);
    EXPECT_EQ(byte_at(short_block, 0), 0x75);  // compressed, level 1, 3 << 4, bit 6
    EXPECT_EQ(byte_at(short_block, 1), short_block.size());
    EXPECT_EQ(byte_at(short_block, 2), 215);
    EXPECT_LT(short_block.size(), 215u);

    const auto long_block = compress(json_like(216));
    ASSERT_GT(long_block.size(), 9u);
    EXPECT_EQ(byte_at(long_block, 0), 0x77);  // and bit 1: long header
    EXPECT_EQ(u32_at(long_block, 1), long_block.size());
    EXPECT_EQ(u32_at(long_block, 5), 216u);
}

// Random bytes give the encoder nothing to match, so the block is the header followed by the raw
// input: 215 bytes become 218, and 216 become 225.
TEST(Compressor, DataThatDoesNotShrinkIsStored) {
    for (size_t n : {215u, 216u, 1400u}) {
        const std::string in = random_bytes(n, 7);
        const auto block = compress(in);
        const size_t header = n <= 215 ? 3 : 9;
        ASSERT_EQ(block.size(), n + header) << n;
        EXPECT_EQ(byte_at(block, 0), n <= 215 ? 0x74 : 0x76) << n;  // bit 0 clear
        EXPECT_EQ(std::string(block.begin() + header, block.end()), in);
        std::string out;
        EXPECT_EQ(decompress(block, out, n), static_cast<int>(n));
        EXPECT_EQ(out, in);
    }
}

// The third input is longer than n, so it crosses the header boundary at another step: n = 161
// gives 214 bytes and n = 162 gives 216.
TEST(Compressor, RoundTripsEveryLengthUpTo1500) {
    for (size_t n = 1; n <= 1500; ++n) {
        for (const std::string& in : {json_like(n), random_bytes(n, static_cast<unsigned>(n)),
                                      std::string(n, 'a') + std::string(n / 3, 'b')}) {
            const auto block = compress(in);
            ASSERT_FALSE(block.empty()) << n;
            std::string out;
            ASSERT_EQ(decompress(block, out, in.size()), static_cast<int>(in.size())) << n;
            ASSERT_EQ(out, in) << n;
        }
    }
}

TEST(Compressor, DecodesHandBuiltLevel1Block) {
    // "abc" as literals, a match of 9 on the hash of "abc" (position 0), 12 literals.
    // hash("abc") = ((0x636261 >> 12) ^ 0x636261) & 0xfff = 0x457; token (0x457 << 4) | (9 - 2).
    const std::vector<char> block = {
        0x75, 24,   24,                      // header: compressed, 24 bytes, 24 long
        0x08, 0x00, 0x00, char(0x80),        // control: token 3 is a match, stop bit
        'a',  'b',  'c',  0x77,       0x45,  // literals, match
        '0',  '1',  '2',  '3',        '4',  '5', '6', '7', '8', '9', 'A', 'B'};
    std::string out;
    // The control word reads 0x80000008 in little-endian order. Bits 0 to 2 are clear for the
    // three literals and bit 3 marks the match. The output adds up as 3 + 9 + 12 = 24.
    ASSERT_EQ(decompress(block, out, 24), 24);
    // The match of 9 starts only 3 bytes behind the write position, so it reads bytes it has just
    // written; a block copy that ignores the overlap would break the repeated "abc".
    EXPECT_EQ(out, "abcabcabcabc0123456789AB");
}

TEST(Compressor, DecodesLongMatchForm) {
    // 'x' then a run: three literals "xxx" would be needed for a hash, so: "xxx", a 3-byte match
    // of 40 on hash("xxx") at position 0, then 12 literals.
    const uint32_t fetch = 0x787878;
    // Here the hash is 0x878 ^ 0x787 = 0xfff, so the token bytes are 0xF0 and 0xFF. The low four
    // bits are zero, which says that the length stands in a third byte, here 40.
    const uint32_t hash = ((fetch >> 12) ^ fetch) & 0xfff;
    const std::vector<char> block = {0x75,
                                     3 + 4 + 3 + 3 + 12,
                                     55,
                                     0x08,
                                     0x00,
                                     0x00,
                                     char(0x80),
                                     'x',
                                     'x',
                                     'x',
                                     char((hash << 4) & 0xff),
                                     char(hash >> 4),
                                     40,
                                     '0',
                                     '1',
                                     '2',
                                     '3',
                                     '4',
                                     '5',
                                     '6',
                                     '7',
                                     '8',
                                     '9',
                                     'A',
                                     'B'};
    std::string out;
    ASSERT_EQ(decompress(block, out, 55), 55);
    EXPECT_EQ(out, std::string(43, 'x') + "0123456789AB");
}

// Each block breaks one rule and must give -1. The 600-byte input has a long header, so the edits
// below hit the block size at offset 1 and the output size at offset 5.
TEST(Compressor, RefusesBlocksThatDoNotFit) {
    const std::string in = json_like(600);
    const auto good = compress(in);
    std::string out;
    ASSERT_EQ(decompress(good, out, in.size()), 600);

    auto truncated = good;
    truncated.resize(good.size() - 1);
    EXPECT_EQ(decompress(truncated, out, 600), -1) << "block longer than the input";
    EXPECT_EQ(decompress(good, out, 599), -1) << "output room below the stated length";

    auto level2 = good;
    // Bits 2 and 3 carry the level: 0x77 becomes 0x7B, level 2 in place of 1.
    level2[0] = static_cast<char>((good[0] & ~0x0C) | 0x08);
    EXPECT_EQ(decompress(level2, out, 600), -1);

    auto short_size = good;
    short_size[1] = 5;  // block size below header and control word
    short_size[2] = short_size[3] = short_size[4] = 0;
    EXPECT_EQ(decompress(short_size, out, 600), -1);

    auto long_output = good;
    // 600 is 0x0258, and the two new low bytes make it 0x10FF = 4351. The room of 65536 is ample,
    // so the refusal has to come from the body running out.
    long_output[5] = char(0xFF);  // claims more output than the body yields
    long_output[6] = 0x10;
    EXPECT_EQ(decompress(long_output, out, 1 << 16), -1);

    // The sizes contradict each other: 6 bytes less a header of 3 leave 3 stored bytes, but 4 are
    // claimed.
    const std::vector<char> stored_mismatch = {0x74, 6, 4, 'a', 'b', 'c'};
    EXPECT_EQ(decompress(stored_mismatch, out, 16), -1);

    // Bit 0 of the control word is set, so the very first token is a match, with hash 1 and length
    // 3 + 2 = 5, while no output exists to copy from.
    const std::vector<char> unknown_reference = {0x75,       12,   20,   0x01, 0, 0,
                                                 char(0x80), 0x13, 0x00, 0,    0, 0};
    EXPECT_EQ(decompress(unknown_reference, out, 20), -1) << "match before any hashed position";

    // The stated length of 6 is the limit here, not the 64 bytes of room: three literals leave 3
    // bytes for a match of 9.
    const std::vector<char> match_past_end = {0x75,       12,  6,   0x08, 0,    0,
                                              char(0x80), 'a', 'b', 'c',  0x77, 0x45};
    EXPECT_EQ(decompress(match_past_end, out, 64), -1) << "match of 9 into 3 bytes of room";
}

TEST(Compressor, DamagedBlocksNeverOverrun) {
    const auto good = compress(json_like(1400));
    std::mt19937 gen(3);
    std::string out;
    // Overwrites one to four bytes and cuts up to seven from the end. A changed literal can still
    // decode, so the result is only bounded, not expected to be -1.
    for (int round = 0; round < 3000; ++round) {
        auto bad = good;
        for (int k = 0; k < 1 + round % 4; ++k) bad[gen() % bad.size()] = static_cast<char>(gen());
        bad.resize(bad.size() - gen() % 8);
        const int n = decompress(bad, out, 1400);
        EXPECT_LE(n, 1400);
        EXPECT_GE(n, -1);
    }
}

TEST(Compressor, NullBuffersAndEmptyInput) {
    Compressor* c = Compressor::instance();
    char out[16];
    EXPECT_EQ(c->compress(nullptr, 4, out, 16), -1);
    EXPECT_EQ(c->compress("abcd", 4, nullptr, 16), -1);
    EXPECT_EQ(c->compress("abcd", 0, out, 16), 0);
    EXPECT_EQ(c->decompress(nullptr, 4, out, 16), -1);
    EXPECT_EQ(c->decompress(out, 4, nullptr, 16), -1);
    // Eight bytes stored with a 3-byte header need 11, one more than the room given.
    EXPECT_EQ(c->compress("abcdefgh", 8, out, 10), -1) << "block does not fit";
}

TEST(Compressor, InstanceIsOneObjectUntilReleased) {
    Compressor* a = Compressor::instance();
    EXPECT_EQ(Compressor::instance(), a);
    // The new pointer is not compared with the old one, since a fresh object may be given the same
    // address.
    Compressor::release();
    EXPECT_NE(Compressor::instance(), nullptr);
}
