/*
 * Checks the key file at two levels: KeyFile against real files on disk, and KeyFileText on
 * strings in memory. The disk tests write through one KeyFile object and read through another on
 * the same path, so a value has to survive outside the object that wrote it. They share a fixture
 * that gives each test its own directory. The default path test touches no files but changes
 * process-wide environment variables, which it puts back before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/registry/KeyFile.h"
#include "platform/registry/KeyFileText.h"

using lumavo::registry::KeyFile;
using lumavo::registry::KeyFileText;

namespace {

constexpr const char* kLogKey = "SOFTWARE\\Halvenor\\LogManager";

// The directory name joins the process id and the test name, so test programs running side by side
// under the same base do not meet.
class KeyFileTest : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        m_dir = std::filesystem::path(base ? base : "/tmp") /
                ("registry-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The directory is not
        // created here, so the first write has to make every missing parent itself.
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string PathOf(const std::string& rel) const { return (m_dir / rel).string(); }

    std::filesystem::path m_dir;
};

TEST_F(KeyFileTest, StoresStringsAndDwordsByKeyPathAndNameIgnoringCase) {
    KeyFile keys(PathOf("lumavo/registry.reg"));
    ASSERT_TRUE(keys.WriteString(kLogKey, "LogPath", "/var/log/a \"b\"\\c/"));
    // The top bit is set, so a detour through a signed 32-bit number would show up in the
    // comparison below.
    ASSERT_TRUE(keys.WriteDword(kLogKey, "Level", 0xA0000005u));
    // An empty string is a stored value: it reads back as "", unlike a missing one, which gives no
    // value.
    ASSERT_TRUE(keys.WriteString("SOFTWARE\\Halvenor\\Vantrel", "AppPath", ""));
    ASSERT_TRUE(keys.WriteString(kLogKey, "logpath", "/var/log/lumavo/"));  // replaces, any case

    KeyFile reader(keys.Path());
    EXPECT_EQ(reader.ReadString("software\\halvenor\\LOGMANAGER", "LOGPATH"), "/var/log/lumavo/");
    EXPECT_EQ(reader.ReadDword(kLogKey, "level"), 0xA0000005u);
    EXPECT_EQ(reader.ReadString("SOFTWARE\\Halvenor\\Vantrel", "AppPath"), "");
    // Missing key, missing value, or a value of the other type.
    EXPECT_FALSE(reader.ReadString("SOFTWARE\\Other", "LogPath"));
    EXPECT_FALSE(reader.ReadString(kLogKey, "NMLogServer"));
    EXPECT_FALSE(reader.ReadString(kLogKey, "Level"));
    EXPECT_FALSE(reader.ReadDword(kLogKey, "LogPath"));
    EXPECT_FALSE(KeyFile(PathOf("none/registry.reg")).ReadString(kLogKey, "LogPath"));
}

TEST_F(KeyFileTest, WritesPrivateFileAndKeepsEveryWritersValues) {
    std::string path = PathOf("cfg/lumavo/registry.reg");
    // Each write uses a fresh object, so the second one must keep what the file already holds
    // instead of starting from nothing.
    ASSERT_TRUE(KeyFile(path).WriteString(kLogKey, "KeyName1", "agent,3"));
    ASSERT_TRUE(KeyFile(path).WriteString(kLogKey, "KeyName2", "ui,5"));
    // The format holds one value per line, so a line break in a value or key path is refused.
    // KeyName3 must then be absent below.
    EXPECT_FALSE(KeyFile(path).WriteString(kLogKey, "KeyName3", "two\nlines"));
    EXPECT_FALSE(KeyFile(path).WriteDword("bad\nkey", "x", 1));

    KeyFile keys(path);
    EXPECT_EQ(keys.ReadString(kLogKey, "KeyName1"), "agent,3");
    EXPECT_EQ(keys.ReadString(kLogKey, "KeyName2"), "ui,5");
    EXPECT_FALSE(keys.ReadString(kLogKey, "KeyName3"));

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the file and
    // its directory.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(PathOf("cfg/lumavo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KeyFileTextTest, ParsesRegistryExportStyleAndSkipsWhatDoesNotParse) {
    KeyFileText file = KeyFileText::Parse(
        "; comment\r\n"
        "\"orphan\"=\"before any key\"\n"
        "[SOFTWARE\\Halvenor\\LogManager]\n"
        "  \"LogPath\" = \"C:\\\\logs\\\\\"  \n"
        "\"NMLogServer\"=\"10.0.0.1:9000\"\n"
        "\"Count\"=dword:0000001f\n"
        "\"Broken\"=\"no end\n"
        "\"TooLong\"=dword:123456789\n"
        "\"NoHex\"=dword:xyz\n"
        "\"Trailing\"=\"a\" b\n"
        "\"NMLogServer\"=\"127.0.0.1\"\n");
    ASSERT_TRUE(file.Find("SOFTWARE\\Halvenor\\LogManager", "LogPath"));
    EXPECT_EQ(file.Find("SOFTWARE\\Halvenor\\LogManager", "LogPath")->text, "C:\\logs\\");
    // This name occurs twice under the key, and the later line wins.
    EXPECT_EQ(file.Find("SOFTWARE\\Halvenor\\LogManager", "NMLogServer")->text, "127.0.0.1");
    EXPECT_EQ(file.Find("SOFTWARE\\Halvenor\\LogManager", "Count")->dword, 0x1fu);
    // "orphan" stands before any key line, so it must not end up under the key that follows.
    // "TooLong" has nine hex digits, one more than a DWORD holds.
    for (const char* bad : {"orphan", "Broken", "TooLong", "NoHex", "Trailing"}) {
        EXPECT_EQ(file.Find("SOFTWARE\\Halvenor\\LogManager", bad), nullptr) << bad;
    }
    // Formatting and parsing again gives the same values.
    KeyFileText again = KeyFileText::Parse(file.Format());
    EXPECT_EQ(again.Format(), file.Format());
}

TEST(KeyFileDefaultPathTest, FollowsAbsoluteXdgConfigHomeElseHomeConfig) {
    std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(KeyFile::DefaultPath(), "/tmp/cfg/lumavo/registry.reg");
    // A relative path does not count, so the result is the same as with the variable unset.
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(KeyFile::DefaultPath(), "/home/someone/.config/lumavo/registry.reg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(KeyFile::DefaultPath(), "/home/someone/.config/lumavo/registry.reg");
    // Unset and empty were both saved as "", so both are restored as unset.
    if (savedXdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
