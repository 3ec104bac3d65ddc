/*
 * Checks the CRC-32, MD5, SHA-1 and HMAC-SHA1 functions against known results. Input is passed
 * both whole and in pieces for CRC-32 and HMAC-SHA1, so the state carried between update calls is
 * tested too. Digests are compared as lowercase hexadecimal text from HexOf.
 */
#include <gtest/gtest.h>

#include <string>

#include "HexOf.h"
#include "pj/crc32.h"
#include "pj/md5.h"
#include "pj/sha1.h"

TEST(Crc32, CheckValueOfTheDigitString) {
    EXPECT_EQ(pj_crc32_calc("123456789", 9), 0xCBF43926u);
    // The finished value for "1234" goes straight back in as the running state, so a returned CRC
    // must be usable for continuing without any conversion.
    EXPECT_EQ(pj_crc32_update(pj_crc32_calc("1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(pj_crc32_calc("", 0), 0u);
}

TEST(Digest, Md5AndSha1OfAbc) {
    unsigned char md5[16], sha1[20];
    pj_md5_context m;
    pj_md5_init(&m);
    // Splitting the input after two bytes makes the context hold a partial block between calls.
    pj_md5_update(&m, "ab", 2);
    pj_md5_update(&m, "c", 1);
    pj_md5_final(&m, md5);
    EXPECT_EQ(HexOf(md5, 16), "900150983cd24fb0d6963f7d28e17f72");
    pj_sha1_context s;
    pj_sha1_init(&s);
    pj_sha1_update(&s, "abc", 3);
    pj_sha1_final(&s, sha1);
    EXPECT_EQ(HexOf(sha1, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Key and data are counted strings, so their size() is the length passed to the HMAC functions;
// digest is the expected hexadecimal text.
struct HmacCase {
    std::string key;
    std::string data;
    const char* digest;
};

TEST(HmacSha1, Rfc2202Vectors) {
    // Builds the 25-byte key with the byte values 1 to 25.
    std::string key4;
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    // The 80-byte keys exceed SHA-1's 64-byte block, which makes HMAC hash the key first. The
    // truncation case is still compared over all 20 bytes.
    const HmacCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation",
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const HmacCase& c : cases) {
        unsigned char digest[20];
        pj_hmac_sha1(c.data.data(), c.data.size(), c.key.data(), c.key.size(), digest);
        EXPECT_EQ(HexOf(digest, 20), c.digest) << c.data;
        // The same in two pieces.
        pj_hmac_sha1_context ctx;
        pj_hmac_sha1_init(&ctx, c.key.data(), c.key.size());
        // The split needs at least 3 bytes of data, or the unsigned size() - 3 would wrap. The
        // shortest case, "Hi There", has 8. Reusing digest is fine because final overwrites it.
        pj_hmac_sha1_update(&ctx, c.data.data(), 3);
        pj_hmac_sha1_update(&ctx, c.data.data() + 3, c.data.size() - 3);
        pj_hmac_sha1_final(&ctx, digest);
        EXPECT_EQ(HexOf(digest, 20), c.digest) << c.data;
    }
}

TEST(HmacSha1, EmptyKeyIsAKey) {
    unsigned char digest[20];
    pj_hmac_sha1("", 0, "", 0, digest);
    EXPECT_EQ(HexOf(digest, 20), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}
