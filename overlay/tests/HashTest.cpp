/*
 * Checks comLib's digest and hex-text functions against known answers. The one-shot cases go
 * through hash_hex, which runs compute_hash and turns the bytes into lowercase hex, so a mismatch
 * shows two readable strings. The MD5 class cases take those one-shot results as the expected
 * value for data fed in pieces. The SHA-1 reference interface is driven call by call, because its
 * context remembers that it has finished or failed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "comlib/Hash.h"
#include "comlib/HexString.h"
#include "comlib/MD5.h"
#include "comlib/Sha1.h"

using namespace comLib;

namespace {

// The pointer is borrowed from s. With a literal argument, a temporary string holds the characters
// until the end of the full expression, so pass the result straight to a call and never store it.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// out_len starts at -1, so a call that sets no length comes back as "untouched" instead of reading
// an unfilled buffer. The 32 bytes of out just hold a SHA-256 digest; an algorithm with a longer
// one would need a bigger buffer.
std::string hash_hex(int algorithm, const std::string& input) {
    unsigned char out[32];
    int32_t out_len = -1;
    compute_hash(bytes(input), static_cast<int32_t>(input.size()), out, &out_len, algorithm);
    return out_len < 0 ? "untouched" : to_hex_string(out, out_len);
}

std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

struct Vector {
    int algorithm;
    std::string input;
    const char* digest;
};

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kDigits80 = repeat("1234567890", 8);
// 56 bytes: the 0x80 byte and 8-byte length that must follow make 65, so the padding spills into a
// second 64-byte block.
const std::string kSha448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMillionA(1000000, 'a');

}  // namespace

// RFC 3174 (SHA-1), FIPS 180-2 / RFC 6234 (SHA-256), RFC 1320 (MD4), RFC 1321 (MD5, both ways).
TEST(ComputeHash, PublishedVectors) {
    // The inputs take different padding paths. The empty string is padding alone, while
    // repeat("01234567", 80) is 640 bytes, exactly ten blocks, so its padding fills an eleventh.
    const Vector vectors[] = {
        {HASH_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HASH_SHA1, kSha448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {HASH_SHA1, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {HASH_SHA1, repeat("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {HASH_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HASH_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HASH_SHA256, kSha448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {HASH_SHA256, kMillionA,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {HASH_MD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {HASH_MD4, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {HASH_MD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {HASH_MD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {HASH_MD4, kAlphabet, "d79e1c308aa5bbcdeea8ed63df412da9"},
        {HASH_MD4, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
        {HASH_MD4, kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(hash_hex(v.algorithm, v.input), v.digest)
            << "algorithm " << v.algorithm << ", input of " << v.input.size() << " bytes";
}

TEST(ComputeHash, BothMd5WaysGiveTheRfc1321Digests) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {kAlphabet, "c3fcd3d76192e4007dfb496cca67e13b"},
        {kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors) {
        EXPECT_EQ(hash_hex(HASH_MD5, input), digest) << input;
        EXPECT_EQ(hash_hex(HASH_MD5_OWN, input), digest) << input;
    }
}

TEST(ComputeHash, AlgorithmsWithoutDigestTouchNothing) {
    for (int algorithm : {int(HASH_NONE), 0, 7, -1, 1000}) {
        unsigned char out[32];
        // The filler 0xAB and the length 99 show whether compute_hash wrote to either output.
        std::fill(std::begin(out), std::end(out), 0xAB);
        int32_t out_len = 99;
        compute_hash(bytes("abc"), 3, out, &out_len, algorithm);
        EXPECT_EQ(out_len, 99) << algorithm;
        EXPECT_EQ(out[0], 0xAB) << algorithm;
    }
    // A negative input length is refused even with a valid algorithm, and the length keeps its 99.
    int32_t out_len = 99;
    unsigned char out[32];
    compute_hash(bytes("abc"), -1, out, &out_len, HASH_SHA1);
    EXPECT_EQ(out_len, 99);
}

TEST(ComputeHash, DigestLengths) {
    const std::pair<int, int32_t> lengths[] = {
        {HASH_SHA1, 20}, {HASH_SHA256, 32}, {HASH_MD4, 16}, {HASH_MD5, 16}, {HASH_MD5_OWN, 16}};
    for (const auto& [algorithm, expected] : lengths) {
        unsigned char out[32];
        int32_t out_len = 0;
        compute_hash(nullptr, 0, out, &out_len, algorithm);
        EXPECT_EQ(out_len, expected) << algorithm;
    }
}

TEST(MD5Class, DigestLeavesTheRunningHashAlone) {
    const std::string whole = "The quick brown fox jumps over the lazy dog, " + kAlnum;
    // The splits sit around the 64-byte block: 55 bytes plus 9 of padding fill one block, 56 need
    // a second, and 64 leave no partial block. Split 0 makes the first update empty, whole.size()
    // the second.
    for (size_t split : {size_t(0), size_t(1), size_t(55), size_t(56), size_t(64), whole.size()}) {
        MD5 md5;
        md5.update(bytes(whole), static_cast<uint32_t>(split));
        EXPECT_EQ(md5.to_string(), hash_hex(HASH_MD5, whole.substr(0, split))) << split;
        md5.update(bytes(whole) + split, static_cast<uint32_t>(whole.size() - split));
        // This fails if the to_string() at the split leaves its padding in the running state.
        EXPECT_EQ(md5.to_string(), hash_hex(HASH_MD5, whole)) << split;
        EXPECT_EQ(md5.to_string(), hash_hex(HASH_MD5, whole)) << "digest twice, " << split;
    }
}

TEST(MD5Class, TextStreamAndReset) {
    MD5 md5;
    md5.update("message ");
    md5.update("digest");
    EXPECT_EQ(md5.to_string(), "f96b697d7cb7938d525a2f31aaf161d0");
    md5.reset();
    EXPECT_EQ(md5.to_string(), "d41d8cd98f00b204e9800998ecf8427e");

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(kMillionA.data(), 1, 3000, file);  // three pieces of 1024 bytes, the last short
    // The stream must go back to its start to be read, and C requires a repositioning between
    // writing and reading anyway.
    std::rewind(file);
    md5.update(file);  // closes the stream
    EXPECT_EQ(md5.to_string(), hash_hex(HASH_MD5, kMillionA.substr(0, 3000)));
}

TEST(Sha1ReferenceInterface, ResultsAndStateErrors) {
    SHA1Context ctx;
    uint8_t digest[SHA1HashSize];
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    EXPECT_EQ(SHA1Reset(&ctx), shaSuccess);
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 0), shaSuccess);
    // A null pointer with a nonzero length is rejected without spoiling the context: the inputs
    // after it still give the digest of "abc".
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 3), shaNull);
    EXPECT_EQ(SHA1Input(&ctx, bytes("ab"), 2), shaSuccess);
    EXPECT_EQ(SHA1Input(&ctx, bytes("c"), 1), shaSuccess);
    EXPECT_EQ(SHA1Result(&ctx, digest), shaSuccess);
    EXPECT_EQ(to_hex_string(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(SHA1Result(&ctx, digest), shaSuccess);  // again: the same digest
    EXPECT_EQ(to_hex_string(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Input after the result is a state error, and it sticks: SHA1Result, which succeeded twice
    // above, now fails too.
    EXPECT_EQ(SHA1Input(&ctx, bytes("d"), 1), shaStateError);
    EXPECT_EQ(SHA1Result(&ctx, digest), shaStateError);
    EXPECT_EQ(SHA1Result(nullptr, digest), shaNull);
}

TEST(Sha1Digest, ReportsSuccess) {
    unsigned char out[20];
    EXPECT_EQ(sha1_digest(bytes("abc"), 3, out), 0);
    EXPECT_EQ(to_hex_string(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HexText, ToHexString) {
    const unsigned char data[] = {0x0A, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(to_hex_string(data, 2), "0aff");
    EXPECT_EQ(to_hex_string(data, 4), "0aff007f");
    EXPECT_EQ(to_hex_string(data, 0), "");
}

TEST(HexText, CharToHexstringWritesDigitsAndNul) {
    unsigned char id[20];
    for (int i = 0; i < 20; ++i) id[i] = static_cast<unsigned char>(i * 13);
    // Room for 40 digits, the NUL and one guard byte, which must still be 'x' afterwards.
    char out[42];
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(char_to_hexstring(id, 20, out), 40);
    EXPECT_EQ(out[40], '\0');
    EXPECT_EQ(out[41], 'x');
    EXPECT_EQ(std::string(out), to_hex_string(id, 20));
    EXPECT_EQ(std::string(out, 6), "000d1a");

    out[0] = 'x';
    EXPECT_EQ(char_to_hexstring(id, 0, out), 0);
    EXPECT_EQ(out[0], '\0');
    // This '0' is left from the first call: with length 0 just the NUL is written.
    EXPECT_EQ(out[1], '0');
}
