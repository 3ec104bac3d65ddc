/*
 * Checks a Reed-Solomon codec over GF(256) against slow reference arithmetic, and checks that
 * decoding undoes damage made on purpose. The encoding tests compare generator and parity with
 * SlowGenerator, SlowParity or fixed bytes. The decoding tests build a word of data followed by
 * parity, change bytes in it and pass it to rs_codec_decode, which repairs it in place and returns
 * a count of positions or a negative value. In a shortened code the decoder's positions are the
 * word's indexes plus pad. Random numbers come from fixed seeds, so a failure repeats.
 */
#include "RsCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "GfReference.h"

namespace fennor::test {
namespace {

// Shortens the 255-symbol code by pad so that k data symbols remain: k = 10 with 4 roots gives pad
// 241, and index 0 of a word is then position 241 for the decoder.
RsCodecPtr MakeCodec(int k, int roots, int firstRoot = 1, int rootStep = 1) {
    return RsCodecPtr(rs_codec_create(8, 0x11D, firstRoot, rootStep, roots, 255 - k - roots));
}

std::vector<uint8_t> Encode(const rs_codec* rs, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> parity(rs->root_count);
    rs_codec_encode(rs, data.data(), parity.data());
    return parity;
}

std::vector<uint8_t> Codeword(const rs_codec* rs, std::vector<uint8_t> data) {
    const std::vector<uint8_t> parity = Encode(rs, data);
    data.insert(data.end(), parity.begin(), parity.end());
    return data;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

TEST(RsCodecTest, GeneratorIsTheProductOfItsRoots) {
    auto rs = MakeCodec(3, 2);
    ASSERT_TRUE(rs);
    // With roots 2 and 4 the product is (x + 2)(x + 4) = x^2 + 6x + 8, since addition in the field
    // is XOR.
    const std::vector<uint8_t> expected{1, 0x06, 0x08};
    EXPECT_EQ(SlowGenerator(1, 2), expected);

    struct Case {
        int firstRoot, roots;
    };
    for (Case c : {Case{1, 2}, Case{1, 4}, Case{101, 4}, Case{0, 10}, Case{1, 32}}) {
        auto codec = MakeCodec(100, c.roots, c.firstRoot);
        ASSERT_TRUE(codec);
        std::vector<uint8_t> poly;  // leading coefficient first, from the codec's log form
        // generator[i] is the logarithm of the coefficient of x^i, so it goes through exp_table
        // and the loop runs downwards.
        for (int i = c.roots; i >= 0; --i) poly.push_back(codec->exp_table[codec->generator[i]]);
        EXPECT_EQ(poly, SlowGenerator(c.firstRoot, c.roots)) << c.firstRoot << "/" << c.roots;
    }
}

TEST(RsCodecTest, ParityIsTheRemainderOfTheLongDivision) {
    auto small = MakeCodec(3, 2);
    // Dividing by x^2 + 6x + 8, the remainder is 06 08 after the 1, 10 20 after the 2 and 4A 98
    // after the 3.
    EXPECT_EQ(Encode(small.get(), {1, 2, 3}), (std::vector<uint8_t>{0x4A, 0x98}));

    auto library = RsCodecPtr(rs_codec_create(8, 0x11D, 101, 1, 4, 100));
    std::vector<uint8_t> unit(151, 0);
    unit[0] = 1;
    EXPECT_EQ(Encode(library.get(), unit), (std::vector<uint8_t>{0x0E, 0xC8, 0xAA, 0xF4}));
    // The sizes are the same, but roots that start at 1 instead of 101 must give other parity.
    EXPECT_NE(Encode(MakeCodec(151, 4).get(), unit), Encode(library.get(), unit));

    std::mt19937 rng(7);
    struct Case {
        int k, roots, firstRoot;
    };
    for (Case c :
         {Case{1, 1, 1}, Case{10, 4, 1}, Case{151, 4, 101}, Case{200, 16, 1}, Case{2, 253, 1}}) {
        auto codec = MakeCodec(c.k, c.roots, c.firstRoot);
        ASSERT_TRUE(codec);
        const std::vector<uint8_t> data = RandomBytes(rng, c.k);
        EXPECT_EQ(Encode(codec.get(), data), SlowParity(data, c.firstRoot, c.roots)) << c.k;
    }
}

TEST(RsCodecTest, RefusesBadParameters) {
    struct Case {
        int bits, poly, firstRoot, step, roots, pad;
    };
    for (Case c :
         {Case{9, 0x11D, 1, 1, 4, 0}, Case{-1, 0x11D, 1, 1, 4, 0}, Case{8, 0x11D, 256, 1, 4, 0},
          Case{8, 0x11D, -1, 1, 4, 0}, Case{8, 0x11D, 1, 0, 4, 0}, Case{8, 0x11D, 1, 256, 4, 0},
          Case{8, 0x11D, 1, 1, 256, 0}, Case{8, 0x11D, 1, 1, 4, 251}, Case{8, 0x11D, 1, 1, 4, -1},
          Case{8, 0x100, 1, 1, 4, 0},     // x^8 does not generate the field
          Case{8, 0x11D, 1, 3, 4, 0}}) {  // a step sharing a factor with 255 has no inverse
        EXPECT_EQ(rs_codec_create(c.bits, c.poly, c.firstRoot, c.step, c.roots, c.pad), nullptr)
            << c.bits << " " << c.poly << " " << c.firstRoot << " " << c.step << " " << c.roots
            << " " << c.pad;
    }
    // One data symbol is the least: 255 - 4 - 250 = 1, while the pad of 251 refused above leaves
    // none.
    RsCodecPtr smallest(rs_codec_create(8, 0x11D, 1, 1, 4, 250));
    EXPECT_TRUE(smallest);
}

TEST(RsCodecTest, ConsistentCodewordIsLeftAlone) {
    auto rs = MakeCodec(10, 4);
    std::mt19937 rng(1);
    std::vector<uint8_t> word = Codeword(rs.get(), RandomBytes(rng, 10));
    const std::vector<uint8_t> before = word;
    // Only the first two entries are declared; 77 and 88 lie past the count. A word that is
    // already consistent gives 0, not the number of erasures declared.
    int32_t erasures[4] = {rs->pad + 2, rs->pad + 5, 77, 88};
    EXPECT_EQ(rs_codec_decode(rs.get(), word.data(), erasures, 2), 0);
    EXPECT_EQ(word, before);
    EXPECT_EQ(erasures[0], rs->pad + 2);
    EXPECT_EQ(erasures[1], rs->pad + 5);
}

TEST(RsCodecTest, FillsAsManyErasuresAsRoots) {
    auto rs = MakeCodec(10, 4);
    std::mt19937 rng(2);
    const std::vector<uint8_t> good = Codeword(rs.get(), RandomBytes(rng, 10));
    std::vector<uint8_t> word = good;
    std::vector<int32_t> positions{1, 4, 9, 12};
    std::vector<int32_t> erasures;
    for (int p : positions) {
        word[p] ^= 0x5A;
        erasures.push_back(rs->pad + p);
    }
    word[4] = good[4];  // erased but right: counted, not changed
    EXPECT_EQ(rs_codec_decode(rs.get(), word.data(), erasures.data(), 4), 4);
    EXPECT_EQ(word, good);
    std::sort(erasures.begin(), erasures.end());
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(erasures[i], rs->pad + positions[i]);
}

TEST(RsCodecTest, CorrectsErrorsAndErasuresWithinTheBound) {
    std::mt19937 rng(3);
    struct Case {
        int k, roots, rootStep, errors, erasures;
    };
    // Each case uses up the whole bound, 2 x errors + erasures = roots: 3 errors and 2 erasures
    // need 6 + 2 = 8.
    for (Case c : {Case{10, 4, 1, 2, 0}, Case{10, 4, 1, 1, 2}, Case{151, 4, 1, 0, 4},
                   Case{20, 8, 1, 3, 2}, Case{30, 6, 2, 2, 2}, Case{200, 16, 1, 8, 0}}) {
        auto rs = MakeCodec(c.k, c.roots, 1, c.rootStep);
        ASSERT_TRUE(rs);
        const int n = c.k + c.roots;
        for (int trial = 0; trial < 50; ++trial) {
            const std::vector<uint8_t> good = Codeword(rs.get(), RandomBytes(rng, c.k));
            std::vector<int> order(n);
            for (int i = 0; i < n; ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<uint8_t> word = good;
            std::vector<int32_t> erasures;
            for (int i = 0; i < c.errors + c.erasures; ++i) {
                // Adding 1 to a value from 0 to 254 keeps the XOR mask off zero, so each chosen
                // byte really changes. The shuffled positions are distinct, so no two changes fall
                // on one byte.
                word[order[i]] ^= static_cast<uint8_t>(1 + rng() % 255);
                if (i >= c.errors) erasures.push_back(rs->pad + order[i]);
            }
            erasures.resize(c.roots);  // room for every located position
            EXPECT_EQ(rs_codec_decode(rs.get(), word.data(), erasures.data(), c.erasures),
                      c.errors + c.erasures);
            EXPECT_EQ(word, good) << c.k << "/" << c.roots << " trial " << trial;
        }
    }
}

TEST(RsCodecTest, UncorrectableWordIsReportedAndLeftAsItWas) {
    auto rs = MakeCodec(10, 4);
    std::mt19937 rng(4);
    int refused = 0;
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<uint8_t> word = Codeword(rs.get(), RandomBytes(rng, 10));
        // Three errors at unknown places would need 6 roots and there are 4, so the decoder may
        // refuse or settle on a different codeword. The test takes either, but a refusal must
        // leave the word as received.
        for (int p : {0, 3, 6}) word[p] ^= static_cast<uint8_t>(1 + rng() % 255);
        const std::vector<uint8_t> received = word;
        const int result = rs_codec_decode(rs.get(), word.data(), nullptr, 0);
        if (result < 0) {
            ++refused;
            EXPECT_EQ(word, received);
        } else {  // decoded to some other codeword
            const std::vector<uint8_t> data(word.begin(), word.begin() + 10);
            EXPECT_EQ(Codeword(rs.get(), data), word);
        }
    }
    EXPECT_GT(refused, 50);

    std::vector<uint8_t> word(14, 1);
    const std::vector<uint8_t> before = word;
    // With pad 241 and 14 symbols the positions are 241 to 254. These five are all inside, so what
    // is wrong is their number, one more than the roots; 255 below is one past the end.
    int32_t tooMany[5] = {241, 242, 243, 244, 245};
    EXPECT_EQ(rs_codec_decode(rs.get(), word.data(), tooMany, 5), -1);
    int32_t outside[1] = {255};
    EXPECT_EQ(rs_codec_decode(rs.get(), word.data(), outside, 1), -1);
    EXPECT_EQ(word, before);
}

}  // namespace
}  // namespace fennor::test
