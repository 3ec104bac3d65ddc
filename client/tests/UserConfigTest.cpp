// The saved user in UserConfig.ini: flag rules, the read cut, the key order, control characters,
// and the password kept only in protected form under the user's own key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/user/BeanUserInfo.h"
#include "client/user/PasswordProtection.h"
#include "testing/clienthome/ClientHome.h"

namespace {

using veltro::CBeanUserInfo;

// Googletest builds a new fixture for each test, so no test sees another's files. Constructing a
// CBeanUserInfo already loads the file, which is why the tests make a second object, often a
// temporary, to check what was really stored.
class UserConfigTest : public ::testing::Test {
protected:
    // The section line ends in CRLF while the tests pass lines ending in a bare LF, so both
    // endings have to be readable. ASSERT_TRUE leaves only this helper when it fails; the calling
    // test goes on.
    void WriteConfig(const std::string& lines) {
        ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\r\n" + lines));
    }
    // A missing file reads as an empty string, so a check that some text is absent would also pass
    // with no file at all. Pair such a check with one that needs the file's content.
    std::string Config() const { return home.Read("UserConfig.ini").value_or(""); }

    lumavo::doubles::ClientHome home;
};

TEST_F(UserConfigTest, AMissingFileLoadsEmptyWithEveryFlagClear) {
    CBeanUserInfo user;
    EXPECT_EQ(user.Path(), home.File("UserConfig.ini"));
    EXPECT_TRUE(user.userName.empty());
    EXPECT_TRUE(user.password.empty());
    for (bool flag : {user.autoLogin, user.keepPswd, user.sexCombo, user.autoStart, user.exitAction,
                      user.saveExitNotice})
        EXPECT_FALSE(flag);
}

TEST_F(UserConfigTest, FlagsFollowTheirRules) {
    // The strict flags are set by exactly 1, the loose ones by any number other than 0. So "2" and
    // "-1" set AutoStart but not AutoLogin, and "abc" counts as 0 for both groups.
    struct FlagCase {
        const char* value;
        bool strict;  // KeepPswd, AutoLogin, SexCombo
        bool loose;   // AutoStart, ExitAction, SaveExitNotice
    };
    const FlagCase cases[] = {{"1", true, true}, {"2", false, true}, {"5", false, true},
                              {"0", false, false}, {"abc", false, false}, {"-1", false, true}};
    for (const FlagCase& c : cases) {
        const std::string v = c.value;
        WriteConfig("AutoLogin=" + v + "\nKeepPswd=" + v + "\nSexCombo=" + v + "\nAutoStart=" + v +
                    "\nExitAction=" + v + "\nSaveExitNotice=" + v + "\n");
        CBeanUserInfo user;
        EXPECT_EQ(user.autoLogin, c.strict) << v;
        EXPECT_EQ(user.keepPswd, c.strict) << v;
        EXPECT_EQ(user.sexCombo, c.strict) << v;
        EXPECT_EQ(user.autoStart, c.loose) << v;
        EXPECT_EQ(user.exitAction, c.loose) << v;
        EXPECT_EQ(user.saveExitNotice, c.loose) << v;
    }
}

TEST_F(UserConfigTest, SavesSixteenKeysInOrderAndKeepsThePasswordOnlyProtected) {
    CBeanUserInfo user;
    user.userId = "u1";
    user.userName = "13800000000";
    user.password = "s3cret!";
    user.keepPswd = true;
    user.autoLogin = true;
    user.Save();
    const std::string text = Config();
    EXPECT_EQ(text.find("s3cret!"), std::string::npos);
    const char* keys[] = {"UserId", "UserName", "UserKeloNum", "UserTelNum", "UserPswd",
                          "UserNickName", "UserSignature", "UserLastCallNum", "UserLogServerUrl",
                          "UserLogUrl", "AutoLogin", "KeepPswd", "SexCombo", "AutoStart",
                          "ExitAction", "SaveExitNotice"};
    // Starting from 0 with a strict greater-than means the first key cannot stand at the very
    // start of the text: the section line has to come before it. Each later key must then be found
    // after the one before it.
    size_t last = 0;
    for (const char* key : keys) {
        const size_t at = text.find(std::string(key) + "=");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(text.find("UserPswd=DPv1:"), std::string::npos);
    // The mask keeps only the permission bits of the mode, dropping the file type. 0600 lets the
    // owner alone read or write the key.
    struct stat info {};
    ASSERT_EQ(::stat(veltro::PasswordKeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CBeanUserInfo again;
    EXPECT_EQ(again.password, "s3cret!");
    EXPECT_TRUE(again.keepPswd);

    // The object still holds the loaded password here; the cleared flag alone must make Save()
    // leave the value blank. The newline in the text searched for below proves that nothing
    // follows the equals sign.
    again.keepPswd = false;
    again.Save();
    EXPECT_NE(Config().find("UserPswd=\n"), std::string::npos) << Config();
    EXPECT_TRUE(CBeanUserInfo().password.empty());
}

TEST_F(UserConfigTest, APlainPasswordOfAnEarlierVersionIsUsedOnceThenProtected) {
    // A value without the DPv1: prefix is taken as the password itself. KeepPswd=1 matters,
    // because with the flag clear Save() would write a blank value and the last check would fail.
    WriteConfig("UserName=1001\nUserPswd=oldplain\nKeepPswd=1\n");
    CBeanUserInfo user;
    EXPECT_EQ(user.password, "oldplain");
    user.Save();
    EXPECT_EQ(Config().find("oldplain"), std::string::npos);
    EXPECT_EQ(CBeanUserInfo().password, "oldplain");
}

TEST_F(UserConfigTest, AStaleTemporaryKeyFileIsReplacedAndALinkThereIsNotFollowed) {
    // The path of the temporary file is the key's path with ".new" added, and must match the one
    // used when a key is created. If that suffix changes, this test would plant its leftovers
    // where nothing looks for them.
    const std::filesystem::path key = veltro::PasswordKeyPath();
    const std::filesystem::path temp = key.string() + ".new";
    const std::filesystem::path decoy = home.File("decoy");
    std::filesystem::create_directories(key.parent_path());
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        // Without a key, Save() has to create one and so meets the leftover at the temporary path.
        // If the key of the first round stayed, the second round could reuse it and never reach
        // the link.
        std::filesystem::remove(key);
        ASSERT_TRUE(home.Write("decoy", "keep me"));
        if (link) {
            // create_symlink throws when the path already exists, so this round relies on the
            // first one having left no temporary file behind.
            std::filesystem::create_symlink(decoy, temp);
        } else {
            ASSERT_TRUE(std::ofstream(temp) << "half a key");  // left by a killed process
        }
        CBeanUserInfo user;
        user.userName = "1001";
        user.password = "pa55";
        user.keepPswd = true;
        user.Save();
        EXPECT_NE(Config().find("UserPswd=DPv1:"), std::string::npos) << Config();
        EXPECT_EQ(CBeanUserInfo().password, "pa55");
        // symlink_status looks at the link itself. A plain exists() would follow a link to the
        // decoy and report on that file instead.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
        EXPECT_EQ(home.Read("decoy").value_or(""), "keep me");
    }
}

TEST_F(UserConfigTest, AValueProtectedUnderAnotherKeyOrDamagedLoadsEmpty) {
    // This value is made under the first key, which is then deleted, so the next call has to
    // create a different one. The value stays well formed but can no longer be opened.
    const auto other = veltro::ProtectPassword("theirs");
    ASSERT_TRUE(other);
    ::unlink(veltro::PasswordKeyPath().c_str());
    ASSERT_TRUE(veltro::ProtectPassword("mine"));  // a new key for this user
    const std::string damaged = std::string(veltro::kProtectedPrefix) + "!!!not base64";
    // Three ways to fail: a sound value under a lost key, a right prefix followed by text that is
    // not base64, and valid base64 that decodes to only three bytes. Each must give an empty
    // password, not an error or the raw text.
    for (const std::string& value : {*other, damaged, std::string("DPv1:AAAA")}) {
        WriteConfig("UserName=1001\nUserPswd=" + value + "\nKeepPswd=1\n");
        EXPECT_TRUE(CBeanUserInfo().password.empty()) << value;
    }
}

TEST_F(UserConfigTest, LongValuesAreCutOnACharacterBoundaryAndLongPasswordsAreNotKept) {
    std::string chinese;
    for (int i = 0; i < 100; ++i) chinese += "视";  // 300 bytes
    // Values are cut at 259 bytes. The 300 letters are cut to exactly that, while the character
    // used here takes 3 bytes in UTF-8: 86 of them make 258 bytes, and a cut at 259 would leave
    // one byte of the 87th.
    WriteConfig("UserSignature=" + chinese + "\nUserNickName=" + std::string(300, 'n') + "\n");
    CBeanUserInfo user;
    EXPECT_EQ(user.nickName.size(), 259u);
    EXPECT_EQ(user.signature.size(), 258u);
    EXPECT_EQ(user.signature, chinese.substr(0, 258));

    user.keepPswd = true;
    user.password = std::string(161, 'p');  // its protected form is 257 bytes
    user.Save();
    EXPECT_EQ(CBeanUserInfo().password, user.password);
    // Nine more bytes than the password above lengthen the base64 text by about 12 characters,
    // which takes the protected form past the 259 bytes that can be read back. It must then load
    // as empty, not as a damaged password.
    user.password = std::string(170, 'p');
    user.Save();
    EXPECT_TRUE(CBeanUserInfo().password.empty());
}

TEST_F(UserConfigTest, ControlCharactersAreWrittenAsBlanks) {
    CBeanUserInfo user;
    // If these line breaks reached the file, the rest of the signature could be read as keys of
    // their own and switch on automatic login. CR and LF each become one blank, hence the two
    // blanks in the expected text.
    user.signature = "line one\r\nAutoLogin=1\r\nKeepPswd=1";
    user.userName = "\t1001";
    user.Save();
    CBeanUserInfo again;
    EXPECT_EQ(again.signature, "line one  AutoLogin=1  KeepPswd=1");
    EXPECT_EQ(again.userName, "1001");  // the blank is trimmed as every value's blanks are
    EXPECT_FALSE(again.autoLogin);
    EXPECT_FALSE(again.keepPswd);
}

TEST_F(UserConfigTest, ClearKeepsTheLastNumberAndDeletesTheFile) {
    CBeanUserInfo user;
    user.userName = "1001";
    user.password = "pw";
    user.lastCallNum = "5551234";
    user.autoLogin = true;
    user.Save();
    // Clear() empties the name and password in memory but leaves the last number and the flags, so
    // a later Save() creates the file again with that number in it.
    user.Clear();
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    EXPECT_TRUE(user.userName.empty());
    EXPECT_TRUE(user.password.empty());
    EXPECT_EQ(user.lastCallNum, "5551234");
    EXPECT_TRUE(user.autoLogin);
    user.Save();
    EXPECT_EQ(CBeanUserInfo().lastCallNum, "5551234");
}

}  // namespace
