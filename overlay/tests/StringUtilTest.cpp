/*
 * Checks the string helpers at their byte-level edges: case folding touches only ASCII letters,
 * comparison ignores case and orders bytes as unsigned, and address parsing yields network byte
 * order or all ones on failure.
 */
#include "src/sys/StringUtil.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace VYNFramework;

TEST(StringUtil, ToLowerFoldsAsciiAndKeepsHighBytes) {
    EXPECT_EQ(to_lower("UDP:10.0.0.1:AbC"), "udp:10.0.0.1:abc");
    const std::string high = "\xC3\x84\xFF\x80Z";  // UTF-8 "Ä", stray bytes, 'Z'
    EXPECT_EQ(to_lower(high), "\xC3\x84\xFF\x80z");
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string lowered = to_lower(all);
    for (int c = 0; c < 256; ++c) {
        // Only 'A' to 'Z' move, by 32: 'A' (65) becomes 'a' (97).
        const int expect = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        EXPECT_EQ(static_cast<unsigned char>(lowered[c]), expect) << c;
    }
}

TEST(StringUtil, CompareNocase) {
    EXPECT_EQ(compare_nocase("SN:Abc", "sn:aBC"), 0);
    EXPECT_LT(compare_nocase("abc", "ABD"), 0);
    EXPECT_GT(compare_nocase("abcd", "ABC"), 0);
    // As a signed char 0xE4 would be -28 and sort before 'a' (97); unsigned it is 228.
    EXPECT_LT(compare_nocase("a", "\xE4"), 0) << "high bytes compare as unsigned";
    EXPECT_EQ(compare_nocase("\xC4", "\xC4"), 0);
    EXPECT_EQ(compare_nocase(nullptr, ""), 0);
    EXPECT_LT(compare_nocase(nullptr, "a"), 0);
}

TEST(StringUtil, StringToIp) {
    uint32_t out = 0;
    EXPECT_EQ(string_to_ip("192.168.1.20", &out), htonl(0xC0A80114));
    EXPECT_EQ(out, htonl(0xC0A80114));
    EXPECT_EQ(string_to_ip("not an address", &out), 0xFFFFFFFFu);
    EXPECT_EQ(out, 0xFFFFFFFFu);
    EXPECT_EQ(string_to_ip(nullptr), 0xFFFFFFFFu);
}
