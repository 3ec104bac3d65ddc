// The account and service windows walked through as a user does on a real X display (Qt's xcb on
// Xvfb, with no window manager and with openbox): the login window as the program starts it, the
// registration, password-reset and number-binding windows reached from it, the recharge, expiry and
// promotion windows, the exit confirmation and the about box reached from the main window, and the
// message boxes they show. Clicks and keys go through the X server; every step checks what the
// window shows or reads back afterwards, and every window is closed by its × and by Escape.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <string>

#include "biz/include/Notice.h"
#include "client/account/AccountOpeners.h"
#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginDialog.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/UserWalk.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/XInput.h"

namespace veltro::testing {
namespace {

using lumavo::doubles::kKeyEscape;

// These strings are the class names under which the windows register. WaitForWindow, WidgetOf, the
// driver and the X user all find a window by them, so a renamed window class has to be renamed
// here too.
constexpr const char* kLogin = "UILoginFrame";
constexpr const char* kRegist = "UIRegistFrame";
constexpr const char* kForget = "UIFindPwdBackFrame";
constexpr const char* kBind = "UIBindKeloDialog";
constexpr const char* kMain = "UIMainFrame";
constexpr const char* kRecharge = "UIRechargeDialog";
constexpr const char* kExpired = "UIExpiredDialog";
constexpr const char* kPromotion = "UIRecvActivityDialog";
constexpr const char* kExit = "CExitconfirmDlg";
constexpr const char* kAbout = "UIAboutDialog";

// One way a user closes a window (its name for the trace, and the click or key).
struct CloseWay {
    // Used only as the SCOPED_TRACE text, so that a failure inside a loop over several ways tells
    // which one was being tried.
    const char* way;
    std::function<void()> close;
};

// The parameter names the window manager to run under. Tests describe what to do in an expected
// window with StepsWhen before they trigger it, and call Wait afterwards. That order matters
// because a modal window or message box can hold up the triggering call until it has been
// answered. The helpers below build on this pattern.
class AccountWalkTest : public MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        // Set after the base class has done its set-up, so that this choice of responder is the
        // one in force during the test.
        lumavo::ui::SetBoxResponder(nullptr);  // the real message boxes, answered by clicks
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
        InstallAccountHandOvers();
    }
    void TearDown() override {
        // Ends what a failed test left open. The inner loop searches again after each
        // DestroyWindow, so several windows of one class all go; it relies on a destroyed window
        // no longer being found by its class.
        for (const char* cls : {kLogin, kRegist, kForget, kBind}) {
            while (lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(cls)) window->DestroyWindow();
        }
        // Comes after the windows are destroyed, because closing one may ask the program to quit,
        // and a quit flag left standing would reach the loops of the next test.
        lumavo::ui::UiThread::Instance().ResetQuit();
        MainFrameFixture::TearDown();
    }

    static const std::string& Display() { return XcbDisplayName(); }

    // The login window as the start-up opens it.
    void StartLogin() {
        // No pointer to the dialog is kept; later steps look it up by class name. A fatal
        // assertion in this helper leaves only the helper, so the calling test still runs on to
        // its next line.
        auto* login = new CLoginDialog(CLoginDialog::kModeNormal);
        ASSERT_TRUE(login->CreateAndShow());
        ASSERT_TRUE(WaitForWindow(kLogin));
    }

    // Waits until the program's loop was told to quit (the window that did it closed), then lets
    // later loops run again.
    static bool ProgramQuit() {
        // The result is taken before the flag is cleared. The reset happens even when no quit was
        // seen in time, so the caller gets false but later loops can still run.
        const bool quit = ProcessUntil([] { return lumavo::ui::UiThread::Instance().Quitting(); });
        lumavo::ui::UiThread::Instance().ResetQuit();
        return quit;
    }

    // Closes the login window by Escape, which quits the program.
    void QuitFromLogin() {
        ASSERT_TRUE(WaitForWindow(kLogin));
        // Shows that the window really takes input before Escape is sent, so a failure to close
        // can be told apart from a window that was never responsive.
        EXPECT_TRUE(user.AnswersClick(kLogin, "keeppwd_btn"));
        ASSERT_TRUE(user.KeyIn(kLogin, kKeyEscape));
        EXPECT_TRUE(WaitForWindowGone(kLogin));
        EXPECT_TRUE(ProgramQuit());
    }

    // `leave` (a click or key in the account window `cls`) closes it and opens the login window,
    // which is then closed by Escape.
    void ExpectBackToLogin(const std::string& cls, const std::function<void()>& leave) {
        // Prepared before `leave` runs, since the login window may appear while that click or key
        // is still being handled. QuitFromLogin also consumes the quit flag that closing the login
        // window raises.
        StepsWhen login(kLogin, [&] { QuitFromLogin(); });
        leave();
        EXPECT_TRUE(login.Wait());
        // Checked without waiting: by the time the login steps are over, the account window must
        // already be gone.
        EXPECT_EQ(WidgetOf(cls), nullptr);
    }
    // A fresh login window's `button` opens the account window `cls`, in which `steps` run.
    void FromLogin(const char* button, const std::string& cls, const std::function<void()>& steps) {
        StartLogin();
        // `steps` start when the window of `cls` appears, which the click below brings about. They
        // are expected to close what they open, normally by ending with ExpectBackToLogin.
        StepsWhen inside(cls, steps);
        ASSERT_TRUE(user.Click(kLogin, button));
        EXPECT_TRUE(inside.Wait());
        // QuitFromLogin clears the flag when it runs to its end; this covers steps that stopped
        // early at a failed assertion and left a quit request behind.
        lumavo::ui::UiThread::Instance().ResetQuit();
    }

    // Answers the message box that `act` brings with `button` after checking its text.
    void ExpectBox(const std::function<void()>& act, const std::string& text, int button = QMessageBox::Ok) {
        // The text is compared with a non-fatal check, so a box with the wrong text is still
        // answered and does not stay open in front of the rest of the test.
        StepsWhen box(MessageBoxShown(), [&] {
            EXPECT_EQ(ShownMessageBox()->text().toStdString(), text);
            EXPECT_TRUE(user.AnswerMessageBox(button));
        });
        act();
        EXPECT_TRUE(box.Wait()) << text;
    }

    // Unlike SmallWindowTest::Post, this pumps no messages itself. Callers wait for the effect
    // with ExpectBox, TextBecomes or ProcessUntil.
    void Post(int type, int code = 0, const std::string& text = "") { fake.Hub().Post(type, code, text); }
    // Plays the server's answer to GetKeloNumberList with a list of exactly one number. The notice
    // is handed over as a raw pointer and not touched again here.
    void PostNumber(const std::string& number) {
        auto* notice = new Notice(0, "");
        notice->numbers = {number};
        fake.Hub().PostNotice(NOTICE_NUMBER_LIST_SUCCESS, notice);
    }

    // The main window as the login hands over to it, settled on the screen.
    void OpenMain() {
        Open();
        ASSERT_TRUE(WaitForWindow(kMain));
        ASSERT_TRUE(user.Settled(WidgetOf(kMain)));
    }
    // The main window takes a click again: its call-log tab shows.
    void ExpectMainAnswers() {
        // Goes to tab 1 and then back to tab 2. Ending on tab 2 keeps repeated calls meaningful:
        // if the window stayed on tab 1, the next call's check for tab 1 would hold before its
        // click had done anything.
        ASSERT_TRUE(user.AnswersClick(kMain, "calllog_btn"));
        EXPECT_TRUE(ProcessUntil([&] { return frame->CurrentTab() == 1; }));
        ASSERT_TRUE(user.Click(kMain, "contact_btn"));
        EXPECT_TRUE(ProcessUntil([&] { return frame->CurrentTab() == 2; }));
    }
    // `close` (a click or key) ends the window of `cls`.
    void ExpectClosedBy(const std::string& cls, const std::function<void()>& close) {
        // Waits for the window first, because without that a window that had not opened yet would
        // pass the check for being gone.
        ASSERT_TRUE(WaitForWindow(cls));
        close();
        EXPECT_TRUE(ProcessUntil([&] { return WidgetOf(cls) == nullptr; })) << cls;
    }
    void PostPromotion() {
        auto* notice = new Notice(0, "");
        notice->activity.activityId = "a1";
        notice->activity.activityMark = "L_75_3";
        fake.Hub().PostNotice(NOTICE_ACTIVITY_LIST_SUCCESS, notice);
    }

    lumavo::ui::CControlUI* Control(const std::string& cls, const std::string& name) const {
        return driver.Control(cls, name);
    }
    std::string Text(const std::string& cls, const std::string& name) const {
        lumavo::ui::CControlUI* control = Control(cls, name);
        return control ? control->GetText() : "<none>";
    }
    // A missing window or control reads as false here, as it does in Shown and Enabled.
    bool Selected(const std::string& cls, const std::string& name) const {
        auto state = driver.Read(cls, name);
        return state && state->selected;
    }
    bool Shown(const std::string& cls, const std::string& name) const {
        lumavo::ui::CControlUI* control = Control(cls, name);
        return control && control->isVisible();
    }
    bool Enabled(const std::string& cls, const std::string& name) const {
        lumavo::ui::CControlUI* control = Control(cls, name);
        return control && control->isEnabled();
    }
    bool TextBecomes(const std::string& cls, const std::string& name, const std::string& text) const {
        return ProcessUntil([&] { return Text(cls, name) == text; }, 5000);
    }
    // Counts since the start of the test, not since the last step. Tests therefore compare running
    // totals, such as a second login giving 2, or take a base value first.
    int Calls(const std::string& operation) { return fake.Account().script.Count(operation); }
    // The password field of `cls` under the button laid over it: the button hands it the focus.
    void TypePassword(const std::string& cls, const std::string& button, const std::string& field,
                      const std::string& text) {
        // The button is clicked only while it is shown. Once it has given way to the field, the
        // text can be typed straight in.
        if (Shown(cls, button)) {
            EXPECT_TRUE(user.Click(cls, button));
        }
        EXPECT_TRUE(user.TypeInto(cls, field, text)) << field;
    }

    // Members are built in this order after the base class, so `driver` exists when `user` takes
    // it. The constructors cannot report a test failure, which is why SetUp asks Ready and
    // Connected.
    WindowManagers managers{Display(), GetParam()};
    XUser user{Display(), driver};
};

TEST_P(AccountWalkTest, LoginTakesTheAccountTheBoxesAndQuitsByItsCloseButtonAndEscape) {
    StartLogin();
    auto* nameEdit = static_cast<lumavo::ui::CEditUI*>(Control(kLogin, "username_edit"));
    ASSERT_NE(nameEdit, nullptr);
    EXPECT_TRUE(nameEdit->ShowsHint());  // the hint, never the field's text
    EXPECT_EQ(nameEdit->GetText(), "");
    ASSERT_TRUE(user.TypeInto(kLogin, "username_edit", "10001001"));
    TypePassword(kLogin, "userpwd_edit_btn", "userpwd_edit", "Secret1");

    // The two boxes tick and untick together as a user clicks them.
    EXPECT_FALSE(Selected(kLogin, "autologin_btn"));
    ASSERT_TRUE(user.Click(kLogin, "autologin_btn"));
    // The boxes depend on each other: ticking automatic login also ticks keeping the password, and
    // unticking the kept password below also unticks automatic login. Waiting for both states at
    // once covers the linked change.
    EXPECT_TRUE(ProcessUntil([&] { return Selected(kLogin, "autologin_btn") && Selected(kLogin, "keeppwd_btn"); }));
    ASSERT_TRUE(user.Click(kLogin, "keeppwd_btn"));
    EXPECT_TRUE(ProcessUntil([&] { return !Selected(kLogin, "autologin_btn") && !Selected(kLogin, "keeppwd_btn"); }));

    ASSERT_TRUE(user.Click(kLogin, "loginBtn"));
    EXPECT_TRUE(ProcessUntil([&] { return Calls("Login") == 1; }));
    EXPECT_EQ(fake.Account().script.Calls().back(), "Login 10001001 Secret1");
    // The button stays disabled while the login is unanswered, which prevents a second request.
    // The failure notice enables it again, as checked after the box.
    EXPECT_FALSE(Enabled(kLogin, "loginBtn"));
    // The box text is built from the notice: description "bad" and code 5 both appear in it.
    ExpectBox([&] { Post(NOTICE_LOGIN_FAILED, 5, "bad"); }, "登录失败,请重试,描述:bad,原因值:5");
    EXPECT_TRUE(Enabled(kLogin, "loginBtn"));
    EXPECT_EQ(Text(kLogin, "userpwd_edit"), "");  // a refused password is emptied

    // Empty fields: the box explains, the window answers again.
    ASSERT_TRUE(user.Click(kLogin, "clean_username_bnt"));
    EXPECT_TRUE(TextBecomes(kLogin, "username_edit", ""));
    ExpectBox([&] { EXPECT_TRUE(user.Click(kLogin, "loginBtn")); }, "请重新输入用户名和密码！");
    EXPECT_TRUE(user.AnswersClick(kLogin, "keeppwd_btn"));

    ASSERT_TRUE(user.Click(kLogin, "closebtn"));
    EXPECT_TRUE(WaitForWindowGone(kLogin));
    EXPECT_TRUE(ProgramQuit());

    StartLogin();
    QuitFromLogin();
}

TEST_P(AccountWalkTest, RegistrationFromTheLoginWindowRegistersActivatesAndGoesBack) {
    FromLogin("createuser", kRegist, [&] {
        EXPECT_EQ(WidgetOf(kLogin), nullptr);
        // The window asks for a number by itself as it opens; the fake gives no answer until
        // PostNumber supplies one.
        EXPECT_EQ(Calls("GetKeloNumberList"), 1);
        PostNumber("66001001");
        EXPECT_TRUE(TextBecomes(kRegist, "sysnumber_text", "66001001"));

        ASSERT_TRUE(user.TypeInto(kRegist, "phonenumber_edit", "1380000000"));
        ASSERT_TRUE(user.TypeInto(kRegist, "pwd_edit", "secret1"));
        ASSERT_TRUE(user.Click(kRegist, "registBtn"));
        EXPECT_TRUE(TextBecomes(kRegist, "point_text", "请输11位手机号码!"));  // ten digits
        EXPECT_TRUE(Shown(kRegist, "point_text"));
        ASSERT_TRUE(user.TypeInto(kRegist, "phonenumber_edit", "13800000001"));  // the bad one was emptied
        ASSERT_TRUE(user.Click(kRegist, "registBtn"));
        ASSERT_TRUE(ProcessUntil([&] { return Calls("RegisterAccount") == 1; }));
        const std::string request = fake.Account().script.Calls().back();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The space after 66001001 makes sure the number ends there. The next line checks
        // that the typed password is not readable in the request.
        EXPECT_EQ(request.rfind("RegisterAccount 66001001 ", 0), 0u) << request;
        EXPECT_EQ(request.find("secret1"), std::string::npos) << request;

        Post(NOTICE_REGISTER_SUCCESS, 0, "已发送激活码");
        ASSERT_TRUE(ProcessUntil([&] { return Shown(kRegist, "authid_edit"); }));
        // The same button now serves the second step: after the success notice it reads "激活", and
        // its next click sends ActivateAccount with the number received earlier and the typed
        // code.
        EXPECT_EQ(Text(kRegist, "registBtn"), "激活");
        EXPECT_EQ(Text(kRegist, "point_text"), "已发送激活码");
        ASSERT_TRUE(user.TypeInto(kRegist, "authid_edit", "123456"));
        ASSERT_TRUE(user.Click(kRegist, "registBtn"));
        EXPECT_TRUE(ProcessUntil([&] { return Calls("ActivateAccount") == 1; }));
        EXPECT_EQ(fake.Account().script.Calls().back(), "ActivateAccount 66001001 123456");

        // Its × goes back to the login window; so does Escape.
        ExpectBackToLogin(kRegist, [&] { EXPECT_TRUE(user.Click(kRegist, "closebtn")); });
    });
    // A second round from a fresh login window, because the first one ended with its windows
    // closed and the program told to quit.
    FromLogin("createuser", kRegist, [&] { ExpectBackToLogin(kRegist, [&] { EXPECT_TRUE(user.KeyIn(kRegist, kKeyEscape)); }); });
}

TEST_P(AccountWalkTest, PasswordResetFromTheLoginWindowAsksForACodeResetsAndGoesBack) {
    FromLogin("forgetpwd", kForget, [&] {
        ASSERT_TRUE(user.Click(kForget, "registBtn"));
        EXPECT_TRUE(TextBecomes(kForget, "change_text", "请先输入视频号/手机号，然后点击获取验证码"));
        // Eleven digits, but starting with 2: the length is right and the number is still refused,
        // so the window checks more than the digit count.
        ASSERT_TRUE(user.TypeInto(kForget, "phonenumber_edit", "23800000002"));
        ASSERT_TRUE(user.Click(kForget, "get_sysnumber_bnt"));
        EXPECT_TRUE(TextBecomes(kForget, "change_text", "请输入11位有效的手机号码"));
        ASSERT_TRUE(user.TypeInto(kForget, "phonenumber_edit", "13800000002", std::nullopt, true));
        ASSERT_TRUE(user.Click(kForget, "get_sysnumber_bnt"));
        ASSERT_TRUE(ProcessUntil([&] { return Calls("SendCodeForResetPwd") == 1; }));
        EXPECT_TRUE(Shown(kForget, "authid_edit"));
        EXPECT_TRUE(Shown(kForget, "time_edit"));
        EXPECT_FALSE(Enabled(kForget, "get_sysnumber_bnt"));
        // The box repeats the number the code was requested for. Only the success notice is posted
        // here, and afterwards the reset button must be enabled for the next step.
        ExpectBox([&] { Post(NOTICE_SEND_RESET_CODE_SUCCESS); },
                  "短信验证码已经下发到您的手机号（13800000002），请注意查收。");
        EXPECT_TRUE(Enabled(kForget, "registBtn"));

        ASSERT_TRUE(user.TypeInto(kForget, "authid_edit", "654321"));
        ASSERT_TRUE(user.TypeInto(kForget, "pwd_edit", "newpass1"));
        ASSERT_TRUE(user.Click(kForget, "registBtn"));
        ASSERT_TRUE(ProcessUntil([&] { return Calls("ResetPassword") == 1; }));
        const std::string request = fake.Account().script.Calls().back();
        EXPECT_EQ(request.rfind("ResetPassword 13800000002 654321 ", 0), 0u) << request;
        EXPECT_EQ(request.find("newpass1"), std::string::npos) << request;
        // The same failure is shown in two forms: the box has code 7 and the reason, while the
        // text in the window has the reason alone.
        ExpectBox([&] { Post(NOTICE_RESET_PASSWORD_FAILED, 7, "no"); }, "code:7, reason:no");
        EXPECT_EQ(Text(kForget, "change_text"), "no");
        EXPECT_TRUE(user.AnswersClick(kForget, "phonenumber_edit"));

        ExpectBackToLogin(kForget, [&] { EXPECT_TRUE(user.Click(kForget, "closebtn")); });
    });
    FromLogin("forgetpwd", kForget, [&] { ExpectBackToLogin(kForget, [&] { EXPECT_TRUE(user.KeyIn(kForget, kKeyEscape)); }); });
}

TEST_P(AccountWalkTest, AnAccountNotActivatedIsBoundFromTheBindingWindow) {
    StartLogin();
    ASSERT_TRUE(user.TypeInto(kLogin, "username_edit", "13800000003"));
    TypePassword(kLogin, "userpwd_edit_btn", "userpwd_edit", "secret3");
    ASSERT_TRUE(user.Click(kLogin, "loginBtn"));
    ASSERT_TRUE(ProcessUntil([&] { return Calls("Login") == 1; }));
    // Code -109 takes a different path from the code 5 of the first test: the box asks whether to
    // activate now, and OK replaces the login window with the binding window.
    ExpectBox([&] { Post(NOTICE_LOGIN_FAILED, -109, "not activated"); }, "账号未激活，是否现在激活？");
    ASSERT_TRUE(WaitForWindow(kBind));
    EXPECT_TRUE(WaitForWindowGone(kLogin));

    EXPECT_EQ(Calls("GetKeloNumberList"), 1);
    // The opening request already counts, so the label starts at 9 with one call made. The click
    // below gives 8 and two calls.
    EXPECT_EQ(Text(kBind, "change_sysnumber_btn"), "重新获取(9)");
    ASSERT_TRUE(user.Click(kBind, "change_sysnumber_btn"));
    EXPECT_TRUE(TextBecomes(kBind, "change_sysnumber_btn", "重新获取(8)"));
    EXPECT_EQ(Calls("GetKeloNumberList"), 2);
    // No number list has been posted yet, so there is nothing to bind. The window must explain
    // this and send no BindKeloNumber.
    ASSERT_TRUE(user.Click(kBind, "bindbtn"));
    EXPECT_TRUE(TextBecomes(kBind, "point_text", "待绑定激活的视频号不能为空"));
    EXPECT_TRUE(Shown(kBind, "point_text"));
    EXPECT_EQ(Calls("BindKeloNumber"), 0);
    PostNumber("66002002");
    EXPECT_TRUE(TextBecomes(kBind, "sysnumber_text", "66002002"));
    ASSERT_TRUE(user.Click(kBind, "bindbtn"));
    ASSERT_TRUE(ProcessUntil([&] { return Calls("BindKeloNumber") == 1; }));
    // The account and password typed in the login window come along unchanged, followed by the
    // number chosen here.
    EXPECT_EQ(fake.Account().script.Calls().back(), "BindKeloNumber 13800000003 secret3 66002002");

    // × and Escape ask first; No keeps the window, which answers again.
    const char* const question = "帐号激活未完成，是否退出？";
    ExpectBox([&] { EXPECT_TRUE(user.Click(kBind, "closebtn")); }, question, QMessageBox::No);
    EXPECT_TRUE(user.AnswersClick(kBind, "change_sysnumber_btn"));
    ExpectBox([&] { EXPECT_TRUE(user.KeyIn(kBind, kKeyEscape)); }, question, QMessageBox::No);
    EXPECT_TRUE(user.AnswersClick(kBind, "change_sysnumber_btn"));
    // The label went from 8 to 6 because the two AnswersClick checks above each pressed this
    // button once. A changed number of presses there changes this expected text.
    EXPECT_TRUE(TextBecomes(kBind, "change_sysnumber_btn", "重新获取(6)"));

    // Bound: the login window that follows logs in at once; the binding window goes with it.
    StepsWhen login(kLogin, [&] {
        // The first login was the refused one; the second must come without any click on the login
        // button.
        EXPECT_TRUE(ProcessUntil([&] { return Calls("Login") == 2; }));
        QuitFromLogin();
    });
    ExpectBox([&] { Post(NOTICE_BIND_NUMBER_SUCCESS); }, "帐号激活成功");
    EXPECT_TRUE(login.Wait());
    EXPECT_TRUE(WaitForWindowGone(kBind));
}

TEST_P(AccountWalkTest, BindingWindowQuitsOnYes) {
    // Opened directly with an account and password, so no login window takes part and the quit can
    // come only from the binding window.
    ASSERT_TRUE(OpenBindKeloWindow("13800000004", "secret4"));
    ASSERT_TRUE(WaitForWindow(kBind));
    ExpectBox([&] { EXPECT_TRUE(user.KeyIn(kBind, kKeyEscape)); }, "帐号激活未完成，是否退出？", QMessageBox::Yes);
    EXPECT_TRUE(WaitForWindowGone(kBind));
    EXPECT_TRUE(ProgramQuit());
}

TEST_P(AccountWalkTest, RechargeWindowChecksTheCardAndClosesByItsCloseButtonAndEscape) {
    OpenMain();
    // Opening the main window may already have queried orders, so the test expects one more than
    // this base value rather than a fixed total.
    const int queries = Calls("QueryOrderList");
    ASSERT_TRUE(user.Click(kMain, "rechargebtn"));
    ASSERT_TRUE(WaitForWindow(kRecharge));
    EXPECT_EQ(Text(kRecharge, "expiredinfo"), "正在查询服务信息，请稍候...");
    EXPECT_EQ(Calls("QueryOrderList"), queries + 1);
    Post(NOTICE_ORDER_LIST_FAILED, 3, "down");
    EXPECT_TRUE(TextBecomes(kRecharge, "expiredinfo", "查询视频服务订购状态失败，描述：down，原因值：3"));

    ExpectBox([&] { EXPECT_TRUE(user.Click(kRecharge, "chargebtn")); }, "请联系客服，获取充值卡号并填入");
    ASSERT_TRUE(user.TypeInto(kRecharge, "cardnumber", "1234-5678"));
    ExpectBox([&] { EXPECT_TRUE(user.Click(kRecharge, "chargebtn")); }, "请输入有效的充值卡号");
    // The refused text stays in the field and typing continues behind it; the last argument is the
    // full text expected afterwards. With the dashes removed, 1234-5678-9012-3456-7890 becomes the
    // twenty digits sent in the Recharge call.
    ASSERT_TRUE(user.TypeInto(kRecharge, "cardnumber", "-9012-3456-7890", std::string("1234-5678-9012-3456-7890")));
    ASSERT_TRUE(user.Click(kRecharge, "chargebtn"));
    ASSERT_TRUE(ProcessUntil([&] { return Calls("Recharge") == 1; }));
    EXPECT_EQ(fake.Account().script.Calls().back(), "Recharge 12345678901234567890");
    EXPECT_FALSE(Enabled(kRecharge, "chargebtn"));
    ExpectBox([&] { Post(NOTICE_RECHARGE_FAILED, 2, "used"); }, "充值失败，描述：used，原因值：2");
    EXPECT_TRUE(Enabled(kRecharge, "chargebtn"));

    ExpectClosedBy(kRecharge, [&] { EXPECT_TRUE(user.Click(kRecharge, "closebtn")); });
    ExpectMainAnswers();
    ASSERT_TRUE(user.Click(kMain, "rechargebtn"));
    ExpectClosedBy(kRecharge, [&] { EXPECT_TRUE(user.KeyIn(kRecharge, kKeyEscape)); });
    ExpectMainAnswers();
}

// The expiry reminder is modal over the main window: the main window takes no click while it is
// open and answers again once it is closed, whichever way.
TEST_P(AccountWalkTest, ExpiryReminderBlocksTheMainWindowUntilClosedEveryWay) {
    OpenMain();
    // "recharge_btn" comes last because it leaves the recharge window open, which the check after
    // the loop looks for.
    const CloseWay ways[] = {
        {"closebtn", [&] { EXPECT_TRUE(user.Click(kExpired, "closebtn")); }},
        {"Escape", [&] { EXPECT_TRUE(user.KeyIn(kExpired, kKeyEscape)); }},
        {"ignore_btn", [&] { EXPECT_TRUE(user.Click(kExpired, "ignore_btn")); }},
        {"recharge_btn", [&] { EXPECT_TRUE(user.Click(kExpired, "recharge_btn")); }},
    };
    bool first = true;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        StepsWhen reminder(kExpired, [&] {
            EXPECT_EQ(Text(kExpired, "expiredinfo"), "视频服务未订购，请先充值订购。");
            if (first) {
                EXPECT_FALSE(user.AnswersClick(kMain, "calllog_btn", 1));
            }
            ExpectClosedBy(kExpired, way.close);
        });
        if (first) {
            fake.Hub().PostNotice(NOTICE_ORDER_LIST_SUCCESS, new Notice(0, ""));  // no service ordered
        } else {
            // The reminder has two sources, an order list without services and this message.
            // Posting the message avoids needing a new order list for the later rounds.
            frame->PostMessage(WM_MAIN_EXPIRED);  // as a refused call's code 11001 does
        }
        first = false;
        EXPECT_TRUE(reminder.Wait());
        ExpectMainAnswers();
    }
    EXPECT_TRUE(WaitForWindow(kRecharge));  // the way of "recharge_btn"
}

TEST_P(AccountWalkTest, PromotionWindowClaimsAndClosesAfterTheResultOrByEscape) {
    OpenMain();
    PostPromotion();
    ASSERT_TRUE(WaitForWindow(kPromotion));
    ASSERT_TRUE(user.Click(kPromotion, "recv_btn"));
    ASSERT_TRUE(ProcessUntil([&] { return Calls("ParticipateActivity") == 1; }));
    EXPECT_FALSE(Enabled(kPromotion, "recv_btn"));
    ExpectBox([&] { Post(NOTICE_PARTICIPATE_ACTIVITY_FAILED, 4, "over"); }, "活动领取失败，描述：over，原因值：4");
    // Nothing closes the window here: it must end by itself once the result box has been answered,
    // even though the claim failed.
    EXPECT_TRUE(ProcessUntil([&] { return WidgetOf(kPromotion) == nullptr; }));
    ExpectMainAnswers();

    // A new notice has to bring a new window, this time closed without claiming.
    PostPromotion();
    ExpectClosedBy(kPromotion, [&] { EXPECT_TRUE(user.KeyIn(kPromotion, kKeyEscape)); });
    ExpectMainAnswers();
}

TEST_P(AccountWalkTest, ExitConfirmationTogglesItsOptionsAndClosesEveryWay) {
    OpenMain();
    const CloseWay ways[] = {
        {"closebtn", [&] { EXPECT_TRUE(user.Click(kExit, "closebtn")); }},
        {"Escape", [&] { EXPECT_TRUE(user.KeyIn(kExit, kKeyEscape)); }},
        {"cancelBtn", [&] { EXPECT_TRUE(user.Click(kExit, "cancelBtn")); }},
    };
    bool first = true;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        StepsWhen confirm(kExit, [&] {
            if (first) {
                EXPECT_TRUE(Selected(kExit, "exit_btn"));  // quitting is the saved choice
                EXPECT_FALSE(Selected(kExit, "hide_btn"));
                // At most one of the two choices is selected, and none is allowed. The clicks go
                // from exit to none, which disables the confirm button, then to hide, which
                // enables it, then to exit, which clears hide.
                EXPECT_TRUE(user.Click(kExit, "exit_btn"));  // the selected one clears
                EXPECT_TRUE(ProcessUntil([&] { return !Selected(kExit, "exit_btn") && !Enabled(kExit, "confirmBtn"); }));
                EXPECT_TRUE(user.Click(kExit, "hide_btn"));
                EXPECT_TRUE(ProcessUntil([&] { return Selected(kExit, "hide_btn") && Enabled(kExit, "confirmBtn"); }));
                EXPECT_TRUE(user.Click(kExit, "exit_btn"));  // the other one clears
                EXPECT_TRUE(ProcessUntil([&] { return Selected(kExit, "exit_btn") && !Selected(kExit, "hide_btn"); }));
                // Its starting state comes from the saved settings, so the test checks for a
                // change rather than a fixed value.
                const bool notice = Selected(kExit, "notice_btn");
                EXPECT_TRUE(user.Click(kExit, "notice_btn"));
                EXPECT_TRUE(ProcessUntil([&] { return Selected(kExit, "notice_btn") != notice; }));
            }
            ExpectClosedBy(kExit, way.close);
        });
        ASSERT_TRUE(user.Click(kMain, "closebtn"));
        EXPECT_TRUE(confirm.Wait());
        // The steps read `first` by reference, so it changes only after Wait has returned.
        first = false;
        ExpectMainAnswers();
    }
}

// Confirming "hide to the tray" with "do not ask again" stores the choice and minimises the main window.
TEST_P(AccountWalkTest, ExitConfirmationConfirmedHidesTheMainWindowAndRemembers) {
    OpenMain();
    StepsWhen confirm(kExit, [&] {
        EXPECT_TRUE(user.Click(kExit, "hide_btn"));
        EXPECT_TRUE(ProcessUntil([&] { return Selected(kExit, "hide_btn") && Enabled(kExit, "confirmBtn"); }));
        // A click toggles the box, so it is pressed only when not yet ticked; otherwise a saved
        // tick would be removed.
        if (!Selected(kExit, "notice_btn")) {
            EXPECT_TRUE(user.Click(kExit, "notice_btn"));
        }
        EXPECT_TRUE(ProcessUntil([&] { return Selected(kExit, "notice_btn"); }));
        ExpectClosedBy(kExit, [&] { EXPECT_TRUE(user.Click(kExit, "confirmBtn")); });
    });
    ASSERT_TRUE(user.Click(kMain, "closebtn"));
    EXPECT_TRUE(confirm.Wait());
    // True stands for hiding instead of quitting, the opposite of the choice the previous test
    // finds preselected.
    EXPECT_TRUE(g_pUserInfo->exitAction);
    EXPECT_TRUE(g_pUserInfo->saveExitNotice);
    QWidget* main = WidgetOf(kMain);
    ASSERT_NE(main, nullptr);
    // Minimised and no longer visible both count as hidden. The window itself must still exist,
    // which the assertion above requires.
    EXPECT_TRUE(ProcessUntil([&] { return main->isMinimized() || !main->isVisible(); }));
}

TEST_P(AccountWalkTest, AboutBoxFromTheMenuShowsTheVersionAndClosesByItsCloseButtonAndEscape) {
    OpenMain();
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "closebtn");
        StepsWhen about(kAbout, [&] {
            // Only the beginning is fixed, so a new version number does not break the test.
            EXPECT_EQ(Text(kAbout, "versioninfo").rfind("Lumavo,版本:", 0), 0u) << Text(kAbout, "versioninfo");
            ExpectClosedBy(kAbout, [&] {
                EXPECT_TRUE(byEscape ? user.KeyIn(kAbout, kKeyEscape) : user.Click(kAbout, "closebtn"));
            });
        });
        ASSERT_TRUE(user.Click(kMain, "menubtn"));
        // The menu is a window of its own and must be on the screen before its item can be
        // clicked.
        ASSERT_TRUE(WaitForWindow("UIMenuWnd"));
        ASSERT_TRUE(user.Click("UIMenuWnd", "menuitem4"));  // "关于Lumavo"
        EXPECT_TRUE(about.Wait());
        ExpectMainAnswers();
    }
}

// Runs the whole suite once per value. The value also becomes part of the test name, so a new one
// may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WindowManagers, AccountWalkTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace veltro::testing
