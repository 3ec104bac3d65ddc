/*
 * Checks how IniReader turns ini text into sections, keys and typed values. Parser cases feed text
 * line by line through parsed(), without a file; the last case goes through load() and a temporary
 * folder. The lookups pass a default that differs from the expected value where the two must be
 * told apart, so a dropped entry shows up as that default.
 */
#include "comlib/IniReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LogTestSupport.h"

using comLib::IniReader;

namespace {

// section lives outside the loop because parse_line keeps the current section in it from one line
// to the next. Empty lines are skipped here, and a '\r' before the newline is left for parse_line
// to deal with.
IniReader parsed(const std::string& text) {
    IniReader ini;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty()) ini.parse_line(section, line);
        start = end + 1;
    }
    return ini;
}

}  // namespace

TEST(IniReader, SectionsKeysAndValues) {
    IniReader ini = parsed(
        "orphan = 1\n"
        "[ Net Work ]\n"
        "Server Name = Host A  # comment\n"
        "quoted = ' a b ' tail\n"
        "dq=\"x;y\"\n"
        "semi = v;rest\n"
        "dup = first\n"
        "dup = second\n"
        "bad\"key = 1\n"
        "[no]close = 2\n"
        " = empty key\n"
        "crlf = v\r\n");
    // Unquoted text loses its inner blanks too, and names match without regard to case, so "Net
    // Work" is found as "network".
    EXPECT_EQ(ini.get_string("network", "servername", "-"), "HostA");
    EXPECT_EQ(ini.get_string("NETWORK", "ServerName", "-"), "HostA");
    EXPECT_EQ(ini.get_string("network", "quoted", "-"), " a b ");
    EXPECT_EQ(ini.get_string("network", "dq", "-"), "x");  // ";" ends the value, even quoted
    EXPECT_EQ(ini.get_string("network", "semi", "-"), "v");
    EXPECT_EQ(ini.get_string("network", "dup", "-"), "first");
    EXPECT_EQ(ini.get_string("network", "bad\"key", "-"), "-");
    EXPECT_EQ(ini.get_string("network", "crlf", "-"), "v");
    // A key ahead of the first header is not reachable through an empty section name.
    EXPECT_EQ(ini.get_string("", "orphan", "-"), "-");
    EXPECT_EQ(ini.get_string("other", "servername", "-"), "-");
}

TEST(IniReader, HeaderLinesThatAreIgnored) {
    IniReader ini = parsed(
        "[first]\n"
        "x [second]\n"
        "[[third]\n"
        "[fo#urth]\n"
        "[]\n"
        "[fifth\n"
        "k = v\n");
    // A malformed header leaves the current section as it was, so k still belongs to "first".
    EXPECT_EQ(ini.get_string("first", "k", "-"), "v");
    for (const char* s : {"second", "third", "fo", "fourth", "fifth"})
        EXPECT_EQ(ini.get_string(s, "k", "-"), "-") << s;
}

TEST(IniReader, TypedLookups) {
    IniReader ini = parsed(
        "[s]\n"
        "hex = 0x1F\n"
        "dec = 42abc\n"
        "none = abc\n"
        "neg = -7\n"
        "on = TRUE\n"
        "yes = Yes\n"
        "off = 1\n"
        "server2 = B\n");
    EXPECT_EQ(ini.get_int("s", "hex", -1), 31);
    EXPECT_EQ(ini.get_int("s", "dec", -1), 42);
    // A present value without digits gives 0; the default is for missing keys.
    EXPECT_EQ(ini.get_int("s", "none", -1), 0);
    EXPECT_EQ(ini.get_int("s", "neg", -1), -7);
    EXPECT_EQ(ini.get_int("s", "missing", -1), -1);
    EXPECT_TRUE(ini.get_bool("s", "on", false));
    EXPECT_TRUE(ini.get_bool("s", "yes", false));
    // "1" does not count as true, and since the key exists the default of true is not used.
    EXPECT_FALSE(ini.get_bool("s", "off", true));
    EXPECT_TRUE(ini.get_bool("s", "missing", true));
    EXPECT_FALSE(ini.get_bool("s", "missing", false));
    EXPECT_EQ(ini.get_lower_string("s", "on", "DEF"), "true");
    // The default is returned as given, not lowercased.
    EXPECT_EQ(ini.get_lower_string("s", "missing", "DEF"), "DEF");
    // The number is appended to the key, so this looks up "server2".
    EXPECT_EQ(ini.get_string("s", "server", 2, "-"), "B");
    EXPECT_EQ(ini.get_int("s", "server", 3, 9), 9);
}

TEST(IniReader, LoadReadsAFileAndStopsAtAnOverlongLine) {
    logtest::TempDir tmp;
    std::string path = tmp.file("a.ini");
    logtest::write_text(path, "[a]\n\nk=1\nlong=" + std::string(1100, 'x') + "\nafter=2\n");
    IniReader ini;
    EXPECT_FALSE(ini.load(tmp.file("missing.ini")));
    // load() still reports success after stopping early, and the entries read before the long line
    // stay available.
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.get_int("a", "k", 0), 1);
    EXPECT_EQ(ini.get_string("a", "long", "-"), "-");
    EXPECT_EQ(ini.get_string("a", "after", "-"), "-");
    ASSERT_TRUE(ini.load(path));  // loading again starts from empty
    ini.clear();
    EXPECT_EQ(ini.get_int("a", "k", 0), 0);
}
