/*
 * Checks the parts of a report that need no server: the mode argument, the time stamp, the archive
 * name and the upload settings. The functions are called directly with tables of inputs and
 * expected results. Disk is used just for the settings, which are read three times from one
 * temporary folder as more sources are added to it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/crash/GallithCore.h"
#include "tools/crash/ReportName.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/crash/UploadSettings.h"

namespace lumavo::gallith {
namespace {

// The match is exact: a change of case, a space before or after, or extra text all mean no
// feedback mode.
TEST(GallithMode, OnlyTheExactArgumentSelectsFeedback) {
    const std::pair<const char*, bool> cases[] = {
        {"-type=suggest", true},  {"-type=Suggest", false},   {"-type=suggest ", false},
        {"/type=suggest", false}, {"-type=suggest=x", false}, {"", false},
        {"-type", false},         {" -type=suggest", false},  {"-TYPE=suggest", false},
    };
    for (const auto& [line, feedback] : cases) EXPECT_EQ(IsFeedbackMode(line), feedback) << line;
}

TEST(ReportName, StampsLocalTimeToTheMinute) {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // Shanghai is eight hours ahead of UTC, so 08:45 becomes 16:45.
    EXPECT_EQ(GetTimeStamp(1798188300), "202612251645");  // 2026-12-25 08:45 UTC
    // 59 seconds later the stamp is the same: seconds are cut off, not rounded.
    EXPECT_EQ(GetTimeStamp(1798188359), "202612251645");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(ReportName, KeepsTheUserPartSafeAndTheNameAndUrlShort) {
    const std::string address = "ftp://127.0.0.1:2121/file";
    // Letters, digits, hyphen and underscore stay, and other bytes each become one underscore. The
    // two Chinese characters take three bytes each in UTF-8 and so give six.
    const std::pair<std::string, std::string> users[] = {
        {"13800138000", "13800138000"},
        {"", ""},
        {"../../etc/passwd", "______etc_passwd"},
        {"a b\\c/d%2F", "a_b_c_d_2F"},
        {"张三", "______"},
        {"x\r\ny", "x__y"},
        {"ok-name_1", "ok-name_1"},
    };
    for (const auto& [user, part] : users) {
        EXPECT_EQ(ArchiveFileName("suggest", user, "202612251645", address),
                  "brisolo_suggest_" + part + "_202612251645.zip")
            << user;
    }
    // Longer than any room a name can have, so the user part has to be cut.
    const std::string longUser(400, 'u');
    const std::string name = ArchiveFileName("crashrpt", longUser, "202612251645", address);
    // Address, slash and name together fill 259 characters. The address has 25 here, which leaves
    // 233 for the name.
    EXPECT_EQ(name.size(), 259 - address.size() - 1);
    // The last 17 characters, an underscore, 12 digits and ".zip", survive the cut, so the
    // shortening happens before them.
    EXPECT_EQ(name.rfind("_202612251645.zip"), name.size() - 17);
    // The 255-byte cap binds only when the address is shorter than 3 characters.
    EXPECT_EQ(ArchiveFileName("crashrpt", longUser, "202612251645", "ab").size(), 255u);
    // An address that leaves no room for the user still gives a whole name.
    EXPECT_EQ(ArchiveFileName("crashrpt", "u", "202612251645", std::string(300, 'a')),
              "brisolo_crashrpt__202612251645.zip");
}

TEST(UploadSettings, RefusesJoinedCredentialsOver127Characters) {
    // 63 + 63 = 126 characters pass, and one more in the password is refused.
    EXPECT_TRUE(CredentialsFit({"ftp://h/file", std::string(63, 'u'), std::string(63, 'p')}));
    EXPECT_FALSE(CredentialsFit({"ftp://h/file", std::string(63, 'u'), std::string(64, 'p')}));
}

TEST(UploadSettings, TheAccountComesFromTheInstalledFileAndTheKeyFileOverridesIt) {
    const tools::testing::TempFolder folder;
    // The key file does not exist yet, so the first read has to cope with both sources missing.
    const registry::KeyFile keys(folder / "config/registry.reg");
    FtpUploadSettings settings = ReadUploadSettings(folder.Path().string(), keys);
    EXPECT_EQ(settings.address, "ftp://crashrpt.lumavo.com/file");
    EXPECT_EQ(settings.user, "");  // nothing built in
    EXPECT_EQ(settings.password, "");

    std::filesystem::copy_file(GALLITH_SETTINGS, folder.Path() / "Gallith.ini");
    settings = ReadUploadSettings(folder.Path().string(), keys);
    EXPECT_EQ(settings.address, "ftp://crashrpt.lumavo.com/file");
    EXPECT_EQ(settings.user, "cyyteoqi");
    EXPECT_EQ(settings.password, "vexaly");

    // A second object writes to the same path, and the read through keys must still see the new
    // value.
    registry::KeyFile writer(keys.Path());
    ASSERT_TRUE(writer.WriteString(kGallithSettingsKey, "UploadPassword", "other"));
    settings = ReadUploadSettings(folder.Path().string(), keys);
    // The override works value by value: the password changes while the user still comes from the
    // installed file.
    EXPECT_EQ(settings.user, "cyyteoqi");
    EXPECT_EQ(settings.password, "other");
}

}  // namespace
}  // namespace lumavo::gallith
