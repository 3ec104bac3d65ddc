/*
 * Checks the INI rules first on plain strings and then through real files. The lookup and set
 * rules are tables of small texts, each printed when its case fails. The file tests make a
 * directory named after the process id, under LUMAVO_TEST_TMP or /tmp, and remove it at the end.
 * The write test builds on its own earlier steps: later checks rely on the values and the single
 * file left by the first writes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ini/IniText.h"
#include "platform/ini/Profile.h"

using lumavo::ini::CutToBuffer;
using lumavo::ini::FindValue;
using lumavo::ini::GetProfileInt;
using lumavo::ini::GetProfileString;
using lumavo::ini::SetValue;
using lumavo::ini::WriteProfileString;

namespace {

// expected tells a missing value, nullopt, from one that is present but empty, "".
struct LookupCase {
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(IniText, FollowsTheProfileRules) {
    const LookupCase cases[] = {
        {"[LOG_CFG]\nUlmarAddr=http://a/b\n", "LOG_CFG", "UlmarAddr", "http://a/b"},
        {"[log_cfg]\r\nulmaraddr=x\r\n", "LOG_CFG", "UlmarAddr", "x"},  // any case, CR LF
        {"\xEF\xBB\xBF[S]\rK=v\r", "S", "K", "v"},                      // BOM, lone CR
        {"  [ S ]  \n\t K \t=  v w  \n", "S", "K", "v w"},              // blanks around
        {"[S]\nK=\"  quoted  \"\n", "S", "K", "  quoted  "},            // one quote pair
        {"[S]\nK='a'b'\n", "S", "K", "a'b"},
        {"[S]\nK=\"open\n", "S", "K", "\"open"},
        {"[S]\nK=a=b\n", "S", "K", "a=b"},  // first '=' splits
        {"[S]\nK=\n", "S", "K", ""},
        {"[S]\nK=first\nK=second\n[S]\nK=third\n", "S", "K", "first"},  // first wins
        {"[S]\n[T]\nK=t\n[S]\nK=later\n", "S", "K", std::nullopt},      // first section only
        {"[S]\n;K=comment\nK\nK2=no\n", "S", "K", std::nullopt},
        {"[T]\nK=t\n", "S", "K", std::nullopt},
        {"K=outside\n[S]\n", "S", "K", std::nullopt},
        {"[S\nK=v\n", "S", "K", std::nullopt},  // no ']' is no header
        {"[S]", "S", "K", std::nullopt},
        {"", "S", "K", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(FindValue(c.text, c.section, c.key), c.expected) << c.text;
    }
}

TEST(IniText, ValuesMayHoldZeroBytes) {
    // The length of 10 counts the zero byte: 4 bytes for the header line and 6 for the key line.
    // Without it the text would stop after "K=a".
    const std::string text("[S]\nK=a\0b\n", 10);
    EXPECT_EQ(FindValue(text, "S", "K"), std::string("a\0b", 3));
}

TEST(Profile, CutsToTheBufferOnACharacterBoundary) {
    // A buffer of 4 leaves 3 bytes for text; the last place is kept for a terminator, as in a C
    // buffer.
    EXPECT_EQ(CutToBuffer("abcdef", 4), "abc");
    EXPECT_EQ(CutToBuffer("abc", 4), "abc");
    EXPECT_EQ(CutToBuffer("abc", 0), "");
    EXPECT_EQ(CutToBuffer("ab\xE4\xB8\xADz", 5), "ab");  // the 3-byte character does not fit
    // One byte more than in the case before: 5 bytes hold "ab" and the whole 3-byte character, and
    // only the z is dropped.
    EXPECT_EQ(CutToBuffer("ab\xE4\xB8\xADz", 6), "ab\xE4\xB8\xAD");
}

TEST(Profile, ReadsTheFileWithDefaultAndCut) {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    const std::filesystem::path dir =
        std::filesystem::path(base ? base : "/tmp") / ("ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "LogCfg.sys").string();
    std::ofstream(path) << "[LOG_CFG]\nUlmarAddr=" << std::string(1500, 'u') << "\nShort=ab\n";

    // The value of 1500 bytes is longer than the buffer of 1000, so 999 come back.
    EXPECT_EQ(GetProfileString(path, "LOG_CFG", "UlmarAddr", "", 1000), std::string(999, 'u'));
    EXPECT_EQ(GetProfileString(path, "LOG_CFG", "Short", "dflt", 1000), "ab");
    EXPECT_EQ(GetProfileString(path, "LOG_CFG", "None", "dflt", 1000), "dflt");
    // The default obeys the buffer too: size 3 leaves 2 bytes.
    EXPECT_EQ(GetProfileString(path, "LOG_CFG", "None", "dflt", 3), "df");
    EXPECT_EQ(GetProfileString((dir / "missing.ini").string(), "LOG_CFG", "Short", "", 10), "");
    std::filesystem::remove_all(dir);
}

TEST(IniText, SetValueReplacesAddsOrAppends) {
    struct SetCase {
        const char* text;
        const char* section;
        const char* key;
        const char* expected;
    };
    // Covers, in order, empty text, a last line without a line end, a replaced line in a CR LF
    // text, a key added above a blank line, a commented key that doesn't count, and a repeated
    // section of which only the first changes. In the third case the header keeps its spelling,
    // while the key line takes the caller's and loses its blanks.
    const SetCase cases[] = {
        {"", "S", "K", "[S]\nK=v\n"},
        {"[T]\nA=1", "S", "K", "[T]\nA=1\n[S]\nK=v\n"},
        {"[s]\r\n k = old \r\nB=2\r\n", "S", "K", "[s]\r\nK=v\r\nB=2\r\n"},
        {"[S]\nA=1\n\n[T]\nK=t\n", "S", "K", "[S]\nA=1\nK=v\n\n[T]\nK=t\n"},
        {"[S]\n;K=no\n", "S", "K", "[S]\n;K=no\nK=v\n"},
        {"[S]\nK=1\n[S]\nK=2\n", "S", "K", "[S]\nK=v\n[S]\nK=2\n"},
    };
    for (const SetCase& c : cases) {
        const std::string out = SetValue(c.text, c.section, c.key, "v");
        EXPECT_EQ(out, c.expected) << c.text;
        // What was set has to be found again by the lookup.
        EXPECT_EQ(FindValue(out, c.section, c.key), "v") << c.text;
    }
}

TEST(Profile, WritesInOneStepAndReadsNumbers) {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    const std::filesystem::path dir =
        std::filesystem::path(base ? base : "/tmp") / ("ini-w-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "VivEderi.ini").string();
    // The file doesn't exist yet, so the first write creates it; the next two add a key to its
    // section and then a second section.
    EXPECT_TRUE(WriteProfileString(path, "VYNP", "BootStrapIP", "10.0.0.1"));
    EXPECT_TRUE(WriteProfileString(path, "VYNP", "BootStrapPort", "8000"));
    EXPECT_TRUE(WriteProfileString(path, "VIDEO", "DriverName", "cam 1"));
    EXPECT_EQ(GetProfileString(path, "vynp", "bootstrapip", "", 260), "10.0.0.1");
    EXPECT_EQ(GetProfileInt(path, "VYNP", "BootStrapPort", 0), 8000);
    EXPECT_EQ(GetProfileString(path, "VIDEO", "DriverName", "", 260), "cam 1");

    // A line break in any of the three parts would add a line of its own to the file, so each
    // position is tried.
    for (const char* bad : {"a\nb", "a\rb"}) {
        EXPECT_FALSE(WriteProfileString(path, "VIDEO", "DriverName", bad));
        EXPECT_FALSE(WriteProfileString(path, bad, "K", "v"));
        EXPECT_FALSE(WriteProfileString(path, "S", bad, "v"));
    }
    EXPECT_FALSE(WriteProfileString(path, "A]B", "K", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", "K=1", "v"));
    // The key would read back as a section header.
    EXPECT_FALSE(WriteProfileString(path, "S", "[K", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", " ", "v"));
    // The directory "no" doesn't exist and isn't created by the call.
    EXPECT_FALSE(WriteProfileString((dir / "no" / "x.ini").string(), "S", "K", "v"));
    // The refused writes must have left the earlier value in place.
    EXPECT_EQ(GetProfileString(path, "VIDEO", "DriverName", "", 260), "cam 1");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left

    // Opening the stream empties the file first, so the settings written above are gone.
    std::ofstream(path) << "[N]\nA=42abc\nB=-7\nC=x\nD=\nE=99999999999\n";
    EXPECT_EQ(GetProfileInt(path, "N", "A", 5), 42);
    EXPECT_EQ(GetProfileInt(path, "N", "B", 5), -7);
    // C and D are present but hold no leading digits, so they give 0 and not the default of 5;
    // only the missing F below gives 5.
    EXPECT_EQ(GetProfileInt(path, "N", "C", 5), 0);
    EXPECT_EQ(GetProfileInt(path, "N", "D", 5), 0);
    // The value is beyond the int range and ends at INT_MAX instead of wrapping.
    EXPECT_EQ(GetProfileInt(path, "N", "E", 5), 2147483647);
    EXPECT_EQ(GetProfileInt(path, "N", "F", 5), 5);
    EXPECT_EQ(GetProfileInt((dir / "none.ini").string(), "N", "A", 300), 300);
    std::filesystem::remove_all(dir);
}

}  // namespace
