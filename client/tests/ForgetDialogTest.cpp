// The password-reset window on the fake business library: the code request rule, the countdown,
// the reset table in both mouse-input variants of the password field and the notices.
#include <gtest/gtest.h>

#include "client/account/ForgetDialog.h"
#include "client/common/Md5Hex.h"
#include "client/tests/AccountTestSupport.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace {

using veltro::CForgetDialog;
using veltro::Md5Hex;
using veltro::testing::PumpMessages;

// The tests type into the reset window's named controls, click its buttons, post the notices the
// business library would send, and then check texts, button states and the calls the fake
// recorded. The window's code state ties the steps together: 0 before a request, 1 once a code was
// asked for, 3 after the success notice and 2 after the failure notice. What the confirm button
// answers depends on that state as well as on the fields. Most tests of the reset itself therefore
// start from OpenWithCode.
constexpr const char* kForget = "UIFindPwdBackFrame";
// Expected when confirming in code state 0. It differs by one character from the text a refused
// code request shows, so the two literals are not interchangeable.
constexpr const char* kAskCodeFirst = "请先输入视频号/手机号，然后点击获取验证码";

class ForgetDialogTest : public veltro::testing::SmallWindowTest {
protected:
    CForgetDialog* OpenForget() { return Open(new CForgetDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG); }
    // Asks for a code for a good number and lets the code arrive: code state 3.
    CForgetDialog* OpenWithCode() {
        CForgetDialog* window = OpenForget();
        driver.SetEdit(kForget, "phonenumber_edit", "13800000000");
        Click(kForget, "get_sysnumber_bnt");
        // The success notice opens a message box, so its answer has to be queued before the notice
        // is posted. That box stays in BoxesShown and counts in later checks.
        driver.QueueBoxAnswer(lumavo::ui::IDOK);
        Post(NOTICE_SEND_RESET_CODE_SUCCESS);
        return window;
    }
    // Also closes the login window, which a successful reset or Escape leaves open behind it.
    void TearDown() override { CloseAll({kForget, "UILoginFrame"}); }
};

// Outer blanks are dropped before the number is judged. Digits with a wrong start or length get
// the eleven-digit message, while blanks or a letter get the message to enter a number first.
TEST_F(ForgetDialogTest, OnlyAnElevenDigitNumberStartingWithOneAsksForACode) {
    struct Case {
        std::string account, message;
        bool asked;
    };
    const Case cases[] = {
        {"13800000000", "", true},
        {" 13800000000 ", "", true},
        {"23800000000", "请输入11位有效的手机号码", false},
        {"1380000000", "请输入11位有效的手机号码", false},
        {"   ", "请先输入视频号/手机号，然后再点击获取验证码", false},
        {"1380000000a", "请先输入视频号/手机号，然后再点击获取验证码", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.account + "]");
        // Starts the count afresh, so the expected 1 or 0 belongs to this case alone.
        fake.Account().script.ClearCalls();
        CForgetDialog* window = OpenForget();
        driver.SetEdit(kForget, "phonenumber_edit", c.account);
        Click(kForget, "get_sysnumber_bnt");
        EXPECT_EQ(fake.Account().script.Count("SendCodeForResetPwd"), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(fake.Account().script.Calls().back(), "SendCodeForResetPwd 13800000000");
            EXPECT_EQ(window->CodeState(), 1);
            Click(kForget, "registBtn");  // disabled during the countdown
            EXPECT_EQ(Text(kForget, "change_text"), "");
        } else {
            EXPECT_EQ(Text(kForget, "change_text"), c.message);
            EXPECT_EQ(window->CodeState(), 0);
            // A refused request leaves the confirm button usable and the code state at 0, so this
            // click replaces the first message with the other one.
            Click(kForget, "registBtn");
            EXPECT_EQ(Text(kForget, "change_text"), kAskCodeFirst);
        }
        // Controls are looked up by window name, so the old window has to go before the next round
        // opens one with the same name.
        CloseAll({kForget});
    }
}

TEST_F(ForgetDialogTest, CountdownHoldsTheButtonsUntilItsEndOrTheNotices) {
    CForgetDialog* window = OpenForget();
    driver.SetEdit(kForget, "phonenumber_edit", "13800000000");
    Click(kForget, "get_sysnumber_bnt");
    EXPECT_EQ(Text(kForget, "time_edit"), "120");
    EXPECT_FALSE(Enabled(kForget, "registBtn"));
    EXPECT_FALSE(Enabled(kForget, "get_sysnumber_bnt"));
    // The display starts at 120 and stands at 0 after 121 seconds, yet the buttons are still held.
    // Only the step after that releases them and hides the number.
    driver.Advance(121 * 1000);
    EXPECT_EQ(Text(kForget, "time_edit"), "0");
    EXPECT_FALSE(Enabled(kForget, "registBtn"));
    driver.Advance(1000);  // the 122nd tick ends it
    EXPECT_TRUE(Enabled(kForget, "registBtn"));
    EXPECT_TRUE(Enabled(kForget, "get_sysnumber_bnt"));
    EXPECT_FALSE(Visible(kForget, "time_edit"));

    // Notice 13 enables confirming at once; the code button waits for the end.
    Click(kForget, "get_sysnumber_bnt");
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    Post(NOTICE_SEND_RESET_CODE_SUCCESS);
    EXPECT_TRUE(Enabled(kForget, "registBtn"));
    EXPECT_FALSE(Enabled(kForget, "get_sysnumber_bnt"));
    // The single box is the one from the notice, which also shows that the first countdown ran out
    // without a box.
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "短信验证码已经下发到您的手机号（13800000000），请注意查收。");
    EXPECT_EQ(driver.BoxesShown()[0].caption, "提示");
    EXPECT_EQ(window->CodeState(), 3);

    // Notice 14 ends the countdown and keeps its text.
    Click(kForget, "get_sysnumber_bnt");
    // The success notice left the code button disabled, so the rest of that countdown has to pass
    // before the next click can ask for a new code.
    driver.Advance(122 * 1000);
    Click(kForget, "get_sysnumber_bnt");
    Post(NOTICE_SEND_RESET_CODE_FAILED, 500, "发送失败");
    EXPECT_TRUE(Enabled(kForget, "get_sysnumber_bnt"));
    EXPECT_EQ(Text(kForget, "change_text"), "发送失败");
    EXPECT_EQ(window->CodeState(), 2);
    // Code state 2 has its own answer to confirming, different from the one in state 0 where no
    // code was ever asked for.
    Click(kForget, "registBtn");
    EXPECT_EQ(Text(kForget, "change_text"), "刚才您获取验证码失败了，请重新点击获取验证码~");
}

TEST_F(ForgetDialogTest, ResetTableInBothMouseVariants) {
    struct Case {
        // Tells which fields the user has filled in. The combination of all three is left out
        // because it would send the reset.
        bool account, password, code;
        std::string withMouse, withoutMouse;
    };
    // The two variants differ in just the rows where password and code are both absent, with or
    // without the number. In the other rows the wording is the same.
    const Case cases[] = {
        {false, true, true, "请输入手机号", "请输入手机号"},
        {false, false, false, "请输入手机号、密码和验证码", kAskCodeFirst},
        {false, false, true, "请输入手机号和密码", "请输入手机号和密码"},
        {false, true, false, "请输入手机号和验证码", "请输入手机号和验证码"},
        {true, false, false, "请输入密码和验证码", "请先点击获取验证码"},
        {true, false, true, "请输入密码", "请输入密码"},
        {true, true, false, "请输入验证码", "请输入验证码"},
    };
    for (bool mouse : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.account) + std::to_string(c.password) + std::to_string(c.code) +
                         (mouse ? " mouse" : " no mouse"));
            OpenWithCode();
            // Set again in each round, since OpenWithCode has just created a new window with a new
            // password field.
            driver.Control(kForget, "pwd_edit")->SetMouseEnabled(mouse);
            // An unfilled number or code field holds its hint text and not an empty string; the
            // window has to treat that hint as no input.
            driver.SetEdit(kForget, "phonenumber_edit", c.account ? "13800000000" : "输入视频号/手机号");
            driver.SetEdit(kForget, "pwd_edit", c.password ? "secret1" : "");
            driver.SetEdit(kForget, "authid_edit", c.code ? "123456" : "输入6位验证码");
            Click(kForget, "registBtn");
            EXPECT_EQ(Text(kForget, "change_text"), mouse ? c.withMouse : c.withoutMouse);
            EXPECT_EQ(fake.Account().script.Count("ResetPassword"), 0);
            CloseAll({kForget});
        }
    }
}

TEST_F(ForgetDialogTest, ResetSendsTheDigestAndChecksItsInput) {
    struct Case {
        std::string account, password, message;
    };
    // With this the cases sit on both sides of the length limits: 5 and 21 characters are refused,
    // 6 and 20 are sent.
    const std::string twenty(20, 'p');
    const Case cases[] = {
        {"13800000000", "12345", "用户密码不符合规范（6-20位）!"},
        {"13800000000", twenty + "q", "用户密码不符合规范（6-20位）!"},
        {"1380000000a", "secret1", "视频号/手机号码不合法!"},
        {"   ", "secret1", "请输入手机号"},  // blanks only count as missing
        {"13800000000", "123456", ""},
        {"13800000000", twenty, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " / " + c.password);
        OpenWithCode();
        // OpenWithCode has already logged its code request. Without clearing here, the comparison
        // with the whole call list below would fail.
        fake.Account().script.ClearCalls();
        driver.SetEdit(kForget, "phonenumber_edit", c.account);
        driver.SetEdit(kForget, "pwd_edit", c.password);
        driver.SetEdit(kForget, "authid_edit", "654321");
        Click(kForget, "registBtn");
        if (c.message.empty()) {
            // Comparing the complete list shows that one call went out, with the number, the code
            // and the digest in that order and not the password itself.
            EXPECT_EQ(fake.Account().script.Calls(),
                      std::vector<std::string>{"ResetPassword 13800000000 654321 " + Md5Hex(c.password)});
            // The button stays disabled while the answer is pending, which prevents a second
            // reset; the failure notice enables it again.
            EXPECT_FALSE(Enabled(kForget, "registBtn"));
        } else {
            EXPECT_EQ(fake.Account().script.Count("ResetPassword"), 0);
            EXPECT_EQ(Text(kForget, "change_text"), c.message);
        }
        CloseAll({kForget});
    }
}

TEST_F(ForgetDialogTest, ResetResults) {
    OpenWithCode();
    driver.SetEdit(kForget, "pwd_edit", "secret1");
    driver.SetEdit(kForget, "authid_edit", "654321");
    Click(kForget, "registBtn");
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    Post(NOTICE_RESET_PASSWORD_FAILED, 403, "验证码错误");
    // The first box came from OpenWithCode, the second from the failure notice.
    ASSERT_EQ(driver.BoxesShown().size(), 2u);
    EXPECT_EQ(driver.BoxesShown()[1].text, "code:403, reason:验证码错误");
    // The mask keeps the icon bits of the box type and drops the button bits, so the check does
    // not depend on which buttons are shown.
    EXPECT_EQ(driver.BoxesShown()[1].type & 0xF0, lumavo::ui::MB_ICONERROR);
    EXPECT_EQ(Text(kForget, "change_text"), "验证码错误");
    EXPECT_TRUE(Enabled(kForget, "registBtn"));

    // A failed reset can be tried again at once with the same fields, without asking for another
    // code.
    Click(kForget, "registBtn");
    Post(NOTICE_RESET_PASSWORD_SUCCESS);
    // Still two boxes: success opens the login window without a message.
    EXPECT_EQ(driver.BoxesShown().size(), 2u);
    EXPECT_NE(driver.Window("UILoginFrame"), nullptr);
    ExpectEndedClean(kForget);
}

TEST_F(ForgetDialogTest, EscapeReturnsToTheLoginWindowAndSystemCloseQuits) {
    OpenForget();
    Key(kForget, lumavo::ui::VK_ESCAPE);
    EXPECT_NE(driver.Window("UILoginFrame"), nullptr);
    ExpectEndedClean(kForget);
    CloseAll({"UILoginFrame"});

    OpenForget();
    lumavo::ui::SendMessage(driver.Window(kForget), lumavo::ui::WM_SYSCOMMAND, lumavo::ui::SC_CLOSE, 0);
    // The closed window has to be gone from the notice hub, or a later notice would still be sent
    // to it.
    EXPECT_EQ(fake.Hub().Registrations(), 0);
    // The loop ends on the window's own WM_QUIT.
    EXPECT_EQ(lumavo::ui::UiThread::Instance().MessageLoop(), 0);
    // The UI thread object is shared by the whole process, so the quit state is cleared here
    // before other tests run their loops.
    lumavo::ui::UiThread::Instance().ResetQuit();
}

}  // namespace
