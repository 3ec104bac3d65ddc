/*
 * Exercises the settings window from opening to closing, and the rule functions behind it. The
 * rule tests are tables of inputs with the expected code, text or path. The window tests fill the
 * global user record, open the window and act on it through the driver by control name, while
 * notices posted to the fake hub play the server's answers. Results are read back from the boxes
 * shown, the user record, files under the test home and the calls the fake account service
 * recorded.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "client/common/ImagePaths.h"
#include "client/setting/SettingDialog.h"
#include "client/common/Md5Hex.h"
#include "client/setting/SettingRules.h"
#include "client/tests/ClientTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/FrameWidget.h"

namespace veltro {
namespace {

using testing::PumpMessages;

constexpr const char* kSettingClass = "UISettingFrame";

TEST(SettingRules, PasswordChecksRunInTheirOrder) {
    struct Case {
        const char *oldPassword, *newPassword, *confirm;
        int result;
    };
    // Codes 0 to 6 tell which of the three fields are empty, for example 4 when just the old
    // password is missing. Once all are filled, the old password is compared first (9), then the
    // length (7), then the confirmation (8), and 10 means accepted. The long rows mark the upper
    // limit: 21 letters give 7, 20 letters give 10.
    const std::vector<Case> cases = {
        {"", "", "", 0},           {"", "", "abcdef", 1},         {"", "abcdef", "", 2},
        {"secret1", "", "", 3},    {"", "abcdef", "abcdef", 4},   {"secret1", "", "abcdef", 5},
        {"secret1", "abcdef", "", 6},
        {"wrong", "abcde", "abcde", 9},  // the old password before the lengths
        {"secret1", "abcde", "abcde", 7},
        {"secret1", "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", 7},
        {"secret1", "abcdef", "abcdeg", 8},
        {"secret1", "abcdef", "abcdef", 10},
        {"secret1", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckPasswords(c.oldPassword, c.newPassword, c.confirm, "secret1"), c.result)
            << c.oldPassword << "/" << c.newPassword << "/" << c.confirm;
    }
    EXPECT_STREQ(PasswordCheckText(7), "新密码或确认密码不符合规范(6-20位)，请重新输入!");
    // An accepted change has no text, so a caller must expect a null pointer here.
    EXPECT_EQ(PasswordCheckText(10), nullptr);
}

TEST(SettingRules, TheReportStageMakesOneMessageOfTwoAnswers) {
    struct Case {
        int stage, notice, next;
        const char* text;
    };
    // A save can bring two answers, and the stage remembers what the first one was. From stage 0,
    // notice 23 shows the success text and moves to 1; notice 25 then finds stage 1, shows nothing
    // and returns to 0. After a refused nickname (24, stage 3), notice 25 names the signature
    // instead, because the plain success text would hide the failure.
    const std::vector<Case> cases = {
        {0, 23, 1, "保存成功"}, {4, 23, 1, "保存成功昵称和性别成功"}, {1, 23, 0, nullptr},
        {2, 23, 0, nullptr},    {3, 23, 0, nullptr},                   {0, 25, 2, "保存成功"},
        {3, 25, 2, "保存成功签名成功"}, {1, 25, 0, nullptr},           {2, 25, 0, nullptr},
        {4, 25, 0, nullptr},    {2, 24, 3, "昵称修改失败，请重新保存"}, {1, 26, 4, "签名修改失败，请重新保存"},
    };
    for (const Case& c : cases) {
        const ReportStep step = NextReportStage(c.stage, c.notice);
        EXPECT_EQ(step.stage, c.next) << c.stage << " " << c.notice;
        // EXPECT_STREQ takes two null pointers as equal, so the silent steps can be listed with
        // nullptr.
        EXPECT_STREQ(step.text, c.text) << c.stage << " " << c.notice;
        EXPECT_EQ(step.error, c.notice == 24 || c.notice == 26);
    }
}

// The extension comes from the last path segment of the URL, in lower case and without the query.
// The dot in "a.d/b" belongs to a folder and ".sh" is no picture, so both fall back to .jpg. A
// user id that is empty or would climb out of the folder gives no path at all.
TEST(SettingRules, TheAvatarKeepsAPictureExtensionInsideTheIconFolder) {
    const std::string folder = "/home/u/data/1001/icon/";
    EXPECT_EQ(FinalAvatarPath(folder, "u42", "http://h/a/b.PNG"), folder + "u42.png");
    EXPECT_EQ(FinalAvatarPath(folder, "u42", "http://h/a/b.jpeg?x=1.exe"), folder + "u42.jpeg");
    EXPECT_EQ(FinalAvatarPath(folder, "u42", "http://h/a.d/b"), folder + "u42.jpg");
    EXPECT_EQ(FinalAvatarPath(folder, "u42", "http://h/a/b.sh"), folder + "u42.jpg");
    EXPECT_EQ(FinalAvatarPath(folder, "../u42", "http://h/b.png"), std::nullopt);
    EXPECT_EQ(FinalAvatarPath(folder, "", "http://h/b.png"), std::nullopt);
    EXPECT_EQ(Md5Hex("abcdef"), "e80b5017098950fc58aad83c8c14978e");
}

// The settings window of a logged-in user.
class SettingDialogTest : public testing::ClientWindowTest {
protected:
    // The record has to be complete before CreateShown, because the opened window already shows
    // the nickname and account number set here.
    SettingDialogTest() {
        g_pUserInfo->userId = "u42";
        g_pUserInfo->keloNum = "10086001";
        g_pUserInfo->nickName = "alice";
        g_pUserInfo->signature = "hi";
        g_pUserInfo->password = "secret1";
        g_pUserInfo->autoStart = false;
        std::filesystem::create_directories(home.File("data/10086001"));
        CImagePaths::Instance().SetIconFolder("10086001");
        // The hooks capture this fixture and count their calls, so they must not run once the
        // fixture's members are gone.
        hooks.refreshOwnInfo = [this] { ++refreshes; };
        hooks.logoutAndRestart = [this] { ++logouts; };
        window = CSettingDialog::CreateShown(nullptr, hooks);
        driver.SetPumpBeforeAnswer(false);
    }
    // A test may have closed the window itself, so Current() is asked instead of the stored
    // pointer. The pump lets the close finish while the hooks' counters still exist, and Reset
    // keeps this user's icon folder from reaching the next test.
    ~SettingDialogTest() override {
        if (CSettingDialog::Current()) CSettingDialog::Current()->SendMessage(WM_KEYDOWN, VK_ESCAPE);
        PumpMessages();
        CImagePaths::Instance().Reset();
    }
    // Posts a notice and pumps, so a test can check its effect on the next line. Inside the
    // fixture this name hides the global Notice type, which therefore has to be written ::Notice.
    void Notice(int type, int code = 0, const std::string& text = "") {
        fake.Hub().Post(type, code, text);
        PumpMessages();
    }
    // The list grows over the whole test and is never cleared, so later expectations repeat the
    // earlier texts or look at back().
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : driver.BoxesShown()) texts.push_back(box.text);
        return texts;
    }
    // A failed ASSERT leaves just this helper, not the calling test, which then goes on with its
    // own checks.
    void Save() {
        ASSERT_TRUE(driver.Click(kSettingClass, "saveBtn"));
        PumpMessages();
    }

    SettingHooks hooks;
    int refreshes = 0;
    int logouts = 0;
    // Not owned here, and stale once the window has closed; after that, ask
    // CSettingDialog::Current() instead.
    CSettingDialog* window = nullptr;
};

TEST_F(SettingDialogTest, OpensOnTheProfileOfTheRecord) {
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CSettingDialog::CreateShown(nullptr, hooks), nullptr);  // one at a time
    EXPECT_EQ(window->CurrentTab(), 1);
    EXPECT_EQ(driver.Read(kSettingClass, "usernickname_edit")->text, "alice");
    EXPECT_EQ(driver.Read(kSettingClass, "useraccount_text")->text, "10086001");
    EXPECT_FALSE(driver.Read(kSettingClass, "usertel_text")->visible);
    EXPECT_FALSE(driver.Read(kSettingClass, "parameterBtn")->visible);
    EXPECT_TRUE(driver.Read(kSettingClass, "ui_personal_information")->visible);
    // The counterpart is the password test, which expects 0 registrations after the window has
    // closed.
    EXPECT_EQ(fake.Hub().Registrations(), 10);
}

TEST_F(SettingDialogTest, ABlankNicknameBlocksTheSaveAndMakesCloseAsk) {
    Save();  // nothing changed yet
    // Three spaces and an empty string get the same refusal, so blanks do not count as a nickname.
    for (const char* nick : {"   ", ""}) {
        driver.SetEdit(kSettingClass, "usernickname_edit", nick);
        Save();
    }
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"没有需要保存的数据哦~", "昵称不能为空，请重新输入",
                                                 "昵称不能为空，请重新输入"}));
    EXPECT_EQ(fake.Account().script.Count("SetAccount"), 0);
    // Queued before the click because the question is answered while the click is handled. Cancel
    // means the window has to stay open.
    driver.QueueBoxAnswer(IDCANCEL);
    ASSERT_TRUE(driver.Click(kSettingClass, "closebtn"));
    EXPECT_EQ(Boxes().back(), "您还有未保存的信息没有处理，您确定退出么");
    EXPECT_NE(CSettingDialog::Current(), nullptr);
}

TEST_F(SettingDialogTest, TwoAnswersToOneSaveShowOneMessage) {
    driver.SetEdit(kSettingClass, "usernickname_edit", "bob");
    Save();
    ASSERT_EQ(fake.Account().script.Count("SetAccount"), 1);
    Notice(NOTICE_SET_ACCOUNT_SUCCESS);
    Notice(NOTICE_SET_ATTR_APP_SUCCESS);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"保存成功"});
    EXPECT_EQ(g_pUserInfo->nickName, "bob");
    EXPECT_EQ(driver.Read(kSettingClass, "usernickname_text")->text, "bob");
    // The hook has run twice by now although one box was shown: an answer without a message still
    // has its effects.
    EXPECT_EQ(refreshes, 2);

    // A refused nickname, then a saved introduction: the error, then the introduction's word.
    driver.SetEdit(kSettingClass, "usernickname_edit", "carol");
    Save();
    Notice(NOTICE_SET_ACCOUNT_FAILED);
    Notice(NOTICE_SET_ATTR_APP_SUCCESS);
    // The first entry is left from the save above. The two new ones show that the error does not
    // silence the answer that follows it.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"保存成功", "昵称修改失败，请重新保存", "保存成功签名成功"}));
}

TEST_F(SettingDialogTest, PasswordTabRefusesBadLengthsAndLogsOutAfterAChange) {
    ASSERT_TRUE(driver.Click(kSettingClass, "pwdBtn"));
    // Five and 21 characters lie just outside the allowed 6 to 20.
    for (const char* bad : {"abcde", "abcdefghijklmnopqrstu"}) {
        driver.SetEdit(kSettingClass, "userpwd_edit", "secret1");
        driver.SetEdit(kSettingClass, "usernewpwd_edit", bad);
        driver.SetEdit(kSettingClass, "userconfirmpwd_edit", "zzz");  // compared only after the lengths
        Save();
    }
    // The parentheses choose the count constructor: two copies of the length text, one for each
    // refused save.
    EXPECT_EQ(Boxes(), std::vector<std::string>(2, PasswordCheckText(7)));

    // The old password is not typed again. The refused saves must have left "secret1" in its
    // field, otherwise this save would stop at the empty-field check.
    driver.SetEdit(kSettingClass, "usernewpwd_edit", "newpass1");
    driver.SetEdit(kSettingClass, "userconfirmpwd_edit", "newpass1");
    Save();
    // The service receives the MD5 digest of the new password, not the typed text.
    EXPECT_EQ(fake.Account().script.Calls().back(), "ChangePassword " + Md5Hex("newpass1"));
    // Both flags are switched on first, so that finding them off afterwards proves the success
    // notice cleared them.
    g_pUserInfo->keepPswd = g_pUserInfo->autoLogin = true;
    Notice(NOTICE_CHANGE_PASSWORD_SUCCESS);
    EXPECT_EQ(Boxes().back(), "修改密码成功，请重新登录");
    EXPECT_EQ(g_pUserInfo->password, "");
    EXPECT_FALSE(g_pUserInfo->autoLogin || g_pUserInfo->keepPswd);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(CSettingDialog::Current(), nullptr);
    EXPECT_EQ(fake.Hub().Registrations(), 0);
}

TEST_F(SettingDialogTest, AutoStartTabWritesAndRemovesTheEntry) {
    const std::string entry = home.File("config/autostart/Veltro.desktop");
    ASSERT_TRUE(driver.Click(kSettingClass, "automaticStartBtn"));
    // Saving before the option was touched gives the first of the three boxes below and writes
    // nothing.
    Save();
    ASSERT_TRUE(driver.Click(kSettingClass, "automatic_btn"));
    Save();
    EXPECT_TRUE(std::filesystem::exists(entry)) << entry;
    EXPECT_TRUE(g_pUserInfo->autoStart);
    // A second click switches the option off again, and the save then has to delete the entry it
    // wrote before.
    ASSERT_TRUE(driver.Click(kSettingClass, "automatic_btn"));
    Save();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"您没有修改选项，请选择后再尝试保存", "保存成功", "保存成功"}));
}

TEST_F(SettingDialogTest, APngAvatarIsReencodedAsPngIntoTestJpgAndUploaded) {
    const std::string picture = home.File("pick/face.png");
    std::filesystem::create_directories(home.File("pick"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    driver.QueueFileAnswer(picture);
    ASSERT_TRUE(driver.Click(kSettingClass, "logo"));
    const std::string target = CImagePaths::Instance().GetIconFolder() + "test.jpg";
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has an element; on an empty vector it would be undefined.
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    std::ifstream in(target, std::ios::binary);
    char magic[4] = {};
    ASSERT_TRUE(in.read(magic, 4)) << target;
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the check skips the
    // first byte. The .jpg name says nothing about the content.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // A 300x200 source becomes a square, so the original ratio is not kept.
    EXPECT_EQ(QImage(QString::fromStdString(target)).size(), QSize(120, 120));
    EXPECT_EQ(fake.Account().script.Calls().back(), "UploadHeadImage " + target);

    // Saved: the file takes the user id and the URL's extension.
    ::Notice* uploaded = new ::Notice(0, "");
    // The extra field carries the address of the uploaded picture, from which the final extension
    // is taken. The notice is handed to the hub and not deleted here.
    uploaded->extra = "http://files.example/head/u42.png";
    fake.Hub().PostNotice(NOTICE_UPLOAD_FILE_SUCCESS, uploaded);
    PumpMessages();
    Save();
    EXPECT_TRUE(std::filesystem::exists(CImagePaths::Instance().GetIconFolder() + "u42.png"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SettingDialogTest, TheFileDialogStartsInRecordWhenItExists) {
    driver.QueueFileAnswer("");
    ASSERT_TRUE(driver.Click(kSettingClass, "logo"));
    const char* homeFolder = std::getenv("HOME");
    // No Record folder is expected in the current directory yet, so the dialog starts in the home
    // folder; an unset HOME gives an empty string.
    EXPECT_EQ(driver.LastFileDialogFolder(), homeFolder ? homeFolder : "");
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directories(home.File("Record"));
    // Record is looked up relative to the current directory. That directory belongs to the whole
    // process, so the old one is put back after the click.
    std::filesystem::current_path(home.Path());
    ASSERT_TRUE(driver.Click(kSettingClass, "logo"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(driver.LastFileDialogFolder(), home.File("Record") + "/");
    EXPECT_EQ(fake.Account().script.Count("UploadHeadImage"), 0);  // cancelled: nothing sent
}

}  // namespace
}  // namespace veltro
