// The login window on the fake business library: the saved user, the auto login by mode, the
// field rules, the login call and what it saves, every notice it handles, and that every way out
// withdraws its subscriptions and leaves no notice unreleased.
#include <gtest/gtest.h>

#include "client/call/VideoDialog.h"
#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginDialog.h"
#include "client/login/LoginHandOvers.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/UiThread.h"

namespace {

using namespace lumavo::ui;
using lumavo::ui::HWND;
using veltro::CLoginDialog;
using veltro::testing::PumpMessages;
// The name under which both the driver and FindWindowInProcess look up the login window.
constexpr const char* kLogin = "UILoginFrame";

class LoginDialogTest : public veltro::testing::ClientWindowTest {
protected:
    // Runs before the base class is torn down, so the windows go while the fake library they are
    // subscribed to still exists. The hand-over table is emptied first because its functions may
    // refer to local variables of a test body that has already ended. The posted WM_CLOSE takes
    // effect in PumpMessages, and the quit flag is cleared last so that the next test gets a
    // working message loop.
    ~LoginDialogTest() override {
        veltro::LoginHandOverTable() = {};
        if (g_pMainFrame) g_pMainFrame->Close();
        if (HWND login = lumavo::ui::FindWindowInProcess(kLogin)) lumavo::ui::PostMessage(login, WM_CLOSE);
        PumpMessages();
        lumavo::ui::UiThread::Instance().ResetQuit();
    }

    // Writes the record and reads it back, so the test starts from what a new program start would
    // find. With keep false the password does not survive this, which is why one auto login case
    // puts it back in memory afterwards.
    void SaveUser(const std::string& name, const std::string& password, bool keep, bool autoLogin) {
        g_pUserInfo->userName = name;
        g_pUserInfo->password = password;
        g_pUserInfo->keepPswd = keep;
        g_pUserInfo->autoLogin = autoLogin;
        g_pUserInfo->Save();
        ReloadUser();
    }
    CLoginDialog* Open(int mode = CLoginDialog::kModeNormal) {
        auto* login = new CLoginDialog(mode);
        // EXPECT and not ASSERT: an ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(login->CreateAndShow());
        return login;
    }
    std::string Text(const char* control) { return driver.Read(kLogin, control)->text; }
    bool Enabled(const char* control) { return driver.Read(kLogin, control)->enabled; }
    bool Selected(const char* control) { return driver.Read(kLogin, control)->selected; }
    // The three buttons are locked together while a login is under way, so this doubles as the
    // test for "no login running".
    bool LoginButtonsEnabled() {
        return Enabled("loginBtn") && Enabled("createuser") && Enabled("forgetpwd");
    }
    std::vector<std::string> Logins() { return fake.Account().script.Calls(); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : driver.BoxesShown()) texts.push_back(box.text);
        return texts;
    }
    // Call this after PumpMessages: closing and the release of queued notices happen while
    // messages are handled.
    void ExpectNothingLeft() {
        EXPECT_EQ(fake.Hub().Registrations(), 0);
        EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    }
};

TEST_F(LoginDialogTest, FirstStartShowsTheHintAndDoesNotLogIn) {
    Open();
    auto* name = dynamic_cast<lumavo::ui::CEditUI*>(driver.Control(kLogin, "username_edit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetHintText(), veltro::kUserNameHint);  // the hint, never the field's text
    EXPECT_EQ(Text("username_edit"), "");
    EXPECT_EQ(Text("userpwd_edit"), "");
    // The button over the password field is shown while the field is empty and hidden once it
    // holds a password.
    EXPECT_TRUE(driver.Read(kLogin, "userpwd_edit_btn")->visible);
    EXPECT_FALSE(Selected("keeppwd_btn"));
    EXPECT_FALSE(Selected("autologin_btn"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Logins().empty());
    // Five in total and one for each of the five types listed, so the window subscribes to nothing
    // else.
    EXPECT_EQ(fake.Hub().Registrations(), 5);
    for (int type : {1, 2, 22, 40, 41}) EXPECT_EQ(fake.Hub().Registrations(type), 1) << type;
}

TEST_F(LoginDialogTest, AutoLoginFollowsTheModeAndTheSavedFlags) {
    struct Case {
        const char* what;
        int mode;
        bool keep, autoLogin;
        bool memoryPassword;  // the record holds the password in memory only
        std::vector<std::string> logins;
        std::vector<std::string> boxes;
    };
    // Mode 0 needs the auto login flag and a password, and asks for the missing fields if the
    // password was not kept. Mode 1 ignores both saved flags. Mode 2 logs in without the auto
    // login flag and also accepts a password that is in memory only.
    const Case cases[] = {
        {"auto login without the password", 0, false, true, false, {}, {"请输入用户名和密码"}},
        {"auto login", 0, true, true, false, {"Login 1001 pw"}, {}},
        {"mode 1 never logs in", 1, true, true, false, {}, {}},
        {"mode 2 logs in at once", 2, true, false, false, {"Login 1001 pw"}, {}},
        {"mode 2 after a binding without KeepPswd", 2, false, false, true, {"Login 1001 pw"}, {}},
    };
    for (const Case& c : cases) {
        SaveUser("1001", "pw", c.keep, c.autoLogin);
        // Must follow SaveUser, whose reload drops a password that was not to be kept.
        if (c.memoryPassword) g_pUserInfo->password = "pw";
        // The fake's call list outlives a single window, so it is emptied for every row; otherwise
        // the login of the second row would also be counted in the third.
        fake.Account().script.ClearCalls();
        lumavo::ui::UiDriver caseDriver;  // a fresh record of boxes
        Open(c.mode);
        EXPECT_EQ(Logins(), c.logins) << c.what;
        std::vector<std::string> boxes;
        for (const auto& box : caseDriver.BoxesShown()) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes) << c.what;
        // The buttons stay usable exactly when no login was sent: an empty logins list expects
        // true.
        EXPECT_EQ(LoginButtonsEnabled(), c.logins.empty()) << c.what;
        lumavo::ui::PostMessage(lumavo::ui::FindWindowInProcess(kLogin), WM_CLOSE);
        // PostMessage only queues the close. Without the pump the window and its subscriptions
        // would still be there for the check below and for the next row.
        PumpMessages();
        ExpectNothingLeft();
    }
}

TEST_F(LoginDialogTest, LoginTrimsTheNameAndSavesThePasswordOnlyProtected) {
    Open();
    driver.SetEdit(kLogin, "username_edit", " 13800000000 ");
    driver.SetEdit(kLogin, "userpwd_edit", "s3cret");
    // One click sets two options: auto login is useless without a saved password, so it switches
    // keeppwd_btn on as well.
    driver.Click(kLogin, "autologin_btn");
    EXPECT_TRUE(Selected("keeppwd_btn"));
    driver.Click(kLogin, "loginBtn");
    // The spaces around the name are gone before the call, and the file below gets the trimmed
    // name too.
    EXPECT_EQ(Logins(), (std::vector<std::string>{"Login 13800000000 s3cret"}));
    EXPECT_FALSE(LoginButtonsEnabled());
    const std::string file = home.Read("UserConfig.ini").value_or("");
    EXPECT_NE(file.find("UserName=13800000000\n"), std::string::npos) << file;
    // The saved password carries the DPv1: prefix in front of its protected form, and the next
    // check makes sure that the typed text appears nowhere in the file.
    EXPECT_NE(file.find("UserPswd=DPv1:"), std::string::npos);
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    EXPECT_NE(file.find("AutoLogin=1"), std::string::npos);
}

TEST_F(LoginDialogTest, ABlankNameOrEmptyFieldsNeverReachTheService) {
    Open();
    driver.SetEdit(kLogin, "username_edit", "   ");
    driver.SetEdit(kLogin, "userpwd_edit", "pw");
    driver.Click(kLogin, "loginBtn");
    // Two spaces in a row: the three blanks are trimmed to an empty name, which leaves the
    // separator after "Login" next to the one before "pw".
    EXPECT_EQ(Logins(), (std::vector<std::string>{"Login  pw"}));  // refused by the service
    EXPECT_TRUE(LoginButtonsEnabled());
    // A refused login saves nothing, so the file is not even created.
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    driver.SetEdit(kLogin, "username_edit", "1001");
    driver.Control(kLogin, "userpwd_edit")->SetText("");
    driver.Click(kLogin, "loginBtn");
    // Still the one call from before: with an empty password the dialog stops by itself and does
    // not ask the service. It empties the name field as well.
    EXPECT_EQ(Logins().size(), 1u);
    EXPECT_EQ(Text("username_edit"), "");
    // One box for each attempt, with the same text whether the service refused or the dialog
    // stopped.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"请重新输入用户名和密码！", "请重新输入用户名和密码！"}));
    EXPECT_TRUE(LoginButtonsEnabled());
}

TEST_F(LoginDialogTest, ChangingTheNameClearsThePassword) {
    SaveUser("1001", "pw", true, false);
    CLoginDialog* login = Open();
    EXPECT_EQ(Text("userpwd_edit"), "pw");
    EXPECT_FALSE(driver.Read(kLogin, "userpwd_edit_btn")->visible);
    // The rule about the name runs on the killfocus notification, not on each change of the text,
    // so the test sends it by hand after every edit.
    auto killFocus = [&] { login->PaintManager().SendNotify(driver.Control(kLogin, "username_edit"), "killfocus"); };
    driver.SetEdit(kLogin, "username_edit", "1001");  // the remembered name again
    killFocus();
    EXPECT_EQ(Text("userpwd_edit"), "pw");
    // 2002 differs from the remembered 1001, so the password that belonged to 1001 must not stay
    // in the field.
    driver.SetEdit(kLogin, "username_edit", "2002");
    killFocus();
    EXPECT_EQ(Text("userpwd_edit"), "");
    EXPECT_TRUE(driver.Read(kLogin, "userpwd_edit_btn")->visible);
    driver.Control(kLogin, "username_edit")->SetText("");
    killFocus();
    EXPECT_EQ(Text("username_edit"), "");

    driver.Click(kLogin, "keeppwd_btn");  // on
    driver.Click(kLogin, "autologin_btn");
    driver.Click(kLogin, "keeppwd_btn");  // off: auto login goes too
    EXPECT_FALSE(Selected("autologin_btn"));

    // Forgets the user in all three places: the field, the configuration file and the record in
    // memory.
    driver.Click(kLogin, "clean_username_bnt");
    EXPECT_EQ(Text("username_edit"), "");
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    EXPECT_TRUE(g_pUserInfo->userName.empty());
}

TEST_F(LoginDialogTest, FailureNoticesBringTheButtonsBack) {
    SaveUser("1001", "pw", true, true);
    Open();
    // Guards the test itself: the saved flags must have started a login, or the buttons would be
    // enabled below without the notice having done anything.
    ASSERT_FALSE(LoginButtonsEnabled());
    fake.Hub().Post(NOTICE_LOGIN_FAILED, -3, "密码错误");
    PumpMessages();
    EXPECT_TRUE(LoginButtonsEnabled());
    // An ordinary failure empties the password field, so the second attempt below has to type a
    // password again.
    EXPECT_EQ(Text("userpwd_edit"), "");
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "登录失败,请重试,描述:密码错误,原因值:-3");
    EXPECT_EQ(driver.BoxesShown()[0].type, lumavo::ui::MB_OK | lumavo::ui::MB_ICONERROR);

    driver.SetEdit(kLogin, "userpwd_edit", "pw2");
    driver.Click(kLogin, "loginBtn");
    ASSERT_FALSE(LoginButtonsEnabled());
    // Fetching the account can fail after the login call too. It ends in the same way, with the
    // description and the code 500 put into the same text.
    fake.Hub().Post(NOTICE_GET_ACCOUNT_FAILED, 500, "服务器错误");
    PumpMessages();
    EXPECT_TRUE(LoginButtonsEnabled());
    EXPECT_EQ(Boxes().back(), "登录失败,请重试,描述:服务器错误,原因值:500");
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
}

TEST_F(LoginDialogTest, AnAccountNotActivatedIsOfferedTheBinding) {
    std::vector<std::string> bound;
    // Stands in for the binding window and records what it is handed. It captures a local variable
    // by reference, which is why the fixture empties the table before it pumps messages again.
    veltro::LoginHandOverTable().openBindNumber = [&](const std::string& user, const std::string& pw) {
        bound = {user, pw};
    };
    SaveUser("1001", "pw", true, true);
    Open();
    driver.QueueBoxAnswer(IDCANCEL);
    // Code -109 brings a question with OK and Cancel instead of the error box.
    fake.Hub().Post(NOTICE_LOGIN_FAILED, -109, "");
    PumpMessages();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"账号未激活，是否现在激活？"}));
    EXPECT_TRUE(LoginButtonsEnabled());
    EXPECT_TRUE(bound.empty());
    // Unlike after an ordinary failure the password stays after Cancel, so the second notice can
    // still hand it over.
    EXPECT_EQ(Text("userpwd_edit"), "pw");

    driver.QueueBoxAnswer(IDOK);
    fake.Hub().Post(NOTICE_LOGIN_FAILED, -109, "");
    PumpMessages();
    EXPECT_EQ(bound, (std::vector<std::string>{"1001", "pw"}));
    // OK closes the login window as part of the hand-over.
    EXPECT_EQ(lumavo::ui::FindWindowInProcess(kLogin), nullptr);
    ExpectNothingLeft();
}

TEST_F(LoginDialogTest, LoginCompleteOpensTheMainWindowOnce) {
    SaveUser("1001", "pw", true, true);
    // Constructing the object is enough to count as an existing main window; it is never created
    // or shown.
    auto* existing = new veltro::CMainFrameWnd();
    Open();
    fake.Hub().Post(NOTICE_LOGIN_SUCCESS, 0);
    PumpMessages();
    EXPECT_NE(lumavo::ui::FindWindowInProcess(kLogin), nullptr);  // a main window exists already
    // With the existing one gone, the next success notice is free to open a real main window and
    // close the login.
    delete existing;

    fake.Hub().Post(NOTICE_LOGIN_SUCCESS, 0);
    PumpMessages();
    ASSERT_NE(g_pMainFrame, nullptr);
    EXPECT_NE(lumavo::ui::FindWindowInProcess("UIMainFrame"), nullptr);
    EXPECT_EQ(lumavo::ui::FindWindowInProcess(kLogin), nullptr);
    // What stays registered is the main window's own notices and its call window's.
    EXPECT_EQ(fake.Hub().Registrations(),
              static_cast<int>(std::size(veltro::kMainFrameNotices) + std::size(veltro::kCallWindowNotices)));
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    g_pMainFrame->DestroyWindow();
}

TEST_F(LoginDialogTest, TheAvatarFollowsDownloads) {
    // Writing a file creates data/5001, the folder named after keloNum below.
    ASSERT_TRUE(home.Write("data/5001/keep", ""));
    g_pUserInfo->keloNum = "5001";
    g_pUserInfo->userId = "u1";
    g_pUserInfo->logServerUrl = "http://img.example.com/a/u1.png";
    ASSERT_TRUE(home.Write("data/5001/icon/u1.png", ""));  // empty: deleted, default shown
    SaveUser("1001", "pw", false, false);
    Open();
    EXPECT_FALSE(home.Exists("data/5001/icon/u1.png"));
    auto* downloaded = new Notice(0, "");
    // The path of the downloaded file travels in the notice's extra field. It names the picture
    // file that was deleted when the window opened.
    downloaded->extra = home.File("data/5001/icon/u1.png");
    // PostNotice takes a notice the test has built itself, while Post builds one from a code.
    // Neither may be left unreleased at the end.
    fake.Hub().PostNotice(NOTICE_DOWNLOAD_FILE_SUCCESS, downloaded);
    fake.Hub().Post(NOTICE_DOWNLOAD_FILE_FAILED, 1);
    PumpMessages();
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
}

TEST_F(LoginDialogTest, EveryWayOutWithdrawsTheSubscriptions) {
    int registers = 0;
    int resets = 0;
    veltro::LoginHandOverTable().openRegister = [&] { ++registers; };
    veltro::LoginHandOverTable().openForgetPassword = [&] { ++resets; };
    // The close button, Escape, the system menu's close, the two hand-overs to other windows, and
    // direct destruction. A new way to leave the window should get an entry here.
    const std::vector<std::function<void(CLoginDialog*)>> ways = {
        [&](CLoginDialog*) { driver.Click(kLogin, "closebtn"); },
        [&](CLoginDialog* w) { w->SendMessage(WM_KEYDOWN, lumavo::ui::VK_ESCAPE); },
        [&](CLoginDialog* w) { w->SendMessage(WM_SYSCOMMAND, SC_CLOSE); },
        [&](CLoginDialog*) { driver.Click(kLogin, "createuser"); },
        [&](CLoginDialog*) { driver.Click(kLogin, "forgetpwd"); },
        [&](CLoginDialog* w) { w->DestroyWindow(); },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        CLoginDialog* login = Open();
        fake.Hub().Post(NOTICE_DOWNLOAD_FILE_FAILED, 0);  // queued while the window goes
        ways[i](login);
        PumpMessages();
        // Clears a quit request that this way out may have left, before the next round opens a
        // window and pumps again.
        lumavo::ui::UiThread::Instance().ResetQuit();
        EXPECT_EQ(lumavo::ui::FindWindowInProcess(kLogin), nullptr) << i;
        ExpectNothingLeft();
    }
    // One call each over six rounds: only the matching button opens register or forgotten
    // password, and closing the window opens neither.
    EXPECT_EQ(registers, 1);
    EXPECT_EQ(resets, 1);
}

}  // namespace
