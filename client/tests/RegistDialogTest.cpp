// The registration window on the fake business library: input rules, the number countdown, the
// notices of both phases and the way back to the login window.
#include <gtest/gtest.h>

#include "client/account/RegistDialog.h"
#include "client/common/Md5Hex.h"
#include "client/tests/AccountTestSupport.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/FrameWidget.h"

namespace {

using veltro::CRegistDialog;
using veltro::Md5Hex;
using veltro::testing::PumpMessages;

constexpr const char* kRegist = "UIRegistFrame";

// Drives the registration window by its control names and stands in for the business library by
// posting notices; what the window asked for is read back from the call script of the fake account
// service.
class RegistDialogTest : public veltro::testing::SmallWindowTest {
protected:
    // Pumping first lets the new window finish its pending messages before the notice arrives. The
    // list holds two numbers so that a test can tell the first one is taken: 10001234 appears in
    // the calls, 99999999 never should. With an empty `number` no notice is posted and the window
    // goes on waiting.
    void OpenWithNumber(const std::string& number) {
        Open(new CRegistDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
        PumpMessages();
        if (!number.empty()) Post(NOTICE_NUMBER_LIST_SUCCESS, [&](Notice& n) { n.numbers = {number, "99999999"}; });
    }
    // Only fills both fields and presses the button; whether anything was sent is left to the
    // caller to check. The same button activates in the second phase, so this fits the first phase
    // only.
    void Register(const std::string& mobile, const std::string& password) {
        driver.SetEdit(kRegist, "phonenumber_edit", mobile);
        driver.SetEdit(kRegist, "pwd_edit", password);
        Click(kRegist, "registBtn");
    }
    // The login window is closed as well, because a finished activation, Escape and the close
    // button each open it.
    void TearDown() override { CloseAll({kRegist, "UILoginFrame"}); }
};

// Each case states the input, the message shown and which field is emptied. A refused input must
// leave the button usable, an accepted one must disable it while the answer is pending.
TEST_F(RegistDialogTest, InputRulesDecideWhatIsSentAndTheMessage) {
    struct Case {
        std::string mobile, password, message;
        bool sent, mobileEmptied, passwordEmptied;
    };
    // The longest password accepted; with one more letter it has 21 bytes and is refused.
    const std::string twenty(20, 'a');
    // The password length counts UTF-8 bytes, not characters: seven Chinese characters make 7 * 3
    // = 21 and are refused, two make 6 and pass. Both fields empty has a message of its own and
    // comes before the check of the mobile number, which otherwise comes first.
    const Case cases[] = {
        {"1380000000", "secret1", "请输11位手机号码!", false, true, false},
        {"138000000001", "secret1", "请输11位手机号码!", false, true, false},
        {"1380000000a", "secret1", "请输11位手机号码!", false, true, false},
        {"13800000000", "12345", "请输入密码（6-20位）!", false, false, true},
        {"13800000000", twenty + "b", "请输入密码（6-20位）!", false, false, true},
        {"13800000000", "密码密码密码密", "请输入密码（6-20位）!", false, false, true},  // 21 bytes
        {"", "", "请输入用户名和密码!", false, false, false},
        {"", "secret1", "请输11位手机号码!", false, true, false},
        {"13800000000", "123456", "", true, false, false},
        {"13800000000", twenty, "", true, false, false},
        {"13800000000", "密码", "", true, false, false},  // 6 bytes in two characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mobile + " / " + c.password);
        OpenWithNumber("10001234");
        // Opening the window already requested a number list. Dropping that call here, after the
        // opening and before the press, lets the comparison below expect exactly one call.
        fake.Account().script.ClearCalls();
        Register(c.mobile, c.password);
        if (c.sent) {
            // The arguments are the offered number, the MD5 hex of the password and the mobile
            // number, in this order.
            EXPECT_EQ(fake.Account().script.Calls(),
                      std::vector<std::string>{"RegisterAccount 10001234 " + Md5Hex(c.password) + " " + c.mobile});
            EXPECT_FALSE(Enabled(kRegist, "registBtn"));
        } else {
            EXPECT_EQ(fake.Account().script.Count("RegisterAccount"), 0);
            EXPECT_EQ(Text(kRegist, "point_text"), c.message);
            EXPECT_TRUE(Visible(kRegist, "point_text"));
            EXPECT_TRUE(Enabled(kRegist, "registBtn"));
        }
        if (c.mobileEmptied) {
            EXPECT_EQ(Text(kRegist, "phonenumber_edit"), "");
        }
        if (c.passwordEmptied) {
            EXPECT_EQ(Text(kRegist, "pwd_edit"), "");
        }
        // The blanks on both sides match a whole argument, so a digest or number that merely
        // contains 123456 does not count as the password.
        for (const std::string& call : fake.Account().script.Calls()) {
            EXPECT_EQ(call.find(" " + c.password + " "), std::string::npos) << "password in the clear";
        }
        // The next case needs a new window, since this one keeps its emptied fields, its message
        // and perhaps a disabled button.
        CloseAll({kRegist});
    }
}

TEST_F(RegistDialogTest, ANumberThatNeverComesEndsAfter122TicksWithTheChangeButton) {
    Open(new CRegistDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    // The request goes out on opening, without any press.
    EXPECT_EQ(fake.Account().script.Calls(), std::vector<std::string>{"GetKeloNumberList 1"});
    EXPECT_EQ(Text(kRegist, "sysnumber_text"), "正在获取视频号");
    EXPECT_FALSE(Visible(kRegist, "change_sysnumber_bnt"));
    EXPECT_FALSE(Enabled(kRegist, "registBtn"));
    // One second short of the end: the count has reached 0, but only the next tick gives up
    // waiting and offers the change button.
    driver.Advance(121 * 1000);
    EXPECT_FALSE(Visible(kRegist, "change_sysnumber_bnt"));
    EXPECT_EQ(Text(kRegist, "time_edit"), "0");  // counted unseen
    EXPECT_FALSE(Visible(kRegist, "time_edit"));
    driver.Advance(1000);
    EXPECT_TRUE(Visible(kRegist, "change_sysnumber_bnt"));
    EXPECT_TRUE(Enabled(kRegist, "change_sysnumber_bnt"));
    EXPECT_TRUE(Enabled(kRegist, "registBtn"));

    // Good input with no number: nothing sent, the button stays usable and a new request starts.
    Register("13800000000", "secret1");
    EXPECT_EQ(fake.Account().script.Count("RegisterAccount"), 0);
    // One request from the opening and one from this press.
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 2);
    EXPECT_EQ(Text(kRegist, "point_text"), "正在获取视频号");
    EXPECT_TRUE(Visible(kRegist, "point_text"));
    EXPECT_TRUE(Enabled(kRegist, "registBtn"));
    // While that request runs, a second press asks for nothing more.
    Click(kRegist, "registBtn");
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 2);
}

TEST_F(RegistDialogTest, NumberNotices) {
    Open(new CRegistDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    Post(NOTICE_NUMBER_LIST_SUCCESS, [](Notice&) {});  // an empty list changes nothing
    EXPECT_EQ(Text(kRegist, "sysnumber_text"), "正在获取视频号");
    EXPECT_FALSE(Enabled(kRegist, "registBtn"));

    // Without a text from the service the window shows its own; the next notice has the same code
    // 500 and shows the service's text instead.
    Post(NOTICE_NUMBER_LIST_FAILED, 500, "");
    EXPECT_EQ(Text(kRegist, "sysnumber_text"), "");
    EXPECT_EQ(Text(kRegist, "point_text"), "获取视频号失败!(请检查您的网络)");
    EXPECT_TRUE(Visible(kRegist, "change_sysnumber_bnt"));
    Post(NOTICE_NUMBER_LIST_FAILED, 500, "服务忙");
    EXPECT_EQ(Text(kRegist, "point_text"), "服务忙");

    Click(kRegist, "change_sysnumber_bnt");
    // The opening made the first request, the change button the second.
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 2);
    Post(NOTICE_NUMBER_LIST_SUCCESS, [](Notice& n) { n.numbers = {"10001234", "10005678"}; });
    EXPECT_EQ(Text(kRegist, "sysnumber_text"), "10001234");
    EXPECT_FALSE(Visible(kRegist, "change_sysnumber_bnt"));
    EXPECT_TRUE(Enabled(kRegist, "registBtn"));
}

// One button serves both phases: its caption turns from 注册 to 激活 on the success notice, and from
// then on a press checks the code instead of the number and password.
TEST_F(RegistDialogTest, RegistrationThenActivation) {
    OpenWithNumber("10001234");
    Register("13800000000", "secret1");
    Post(NOTICE_REGISTER_FAILED, 409, "号码已注册");
    EXPECT_EQ(Text(kRegist, "point_text"), "注册失败 :号码已注册");
    EXPECT_TRUE(Enabled(kRegist, "registBtn"));
    EXPECT_EQ(Text(kRegist, "registBtn"), "注册");

    Register("13800000000", "secret1");
    Post(NOTICE_REGISTER_SUCCESS, 0, "注册成功，请输入短信激活码");
    EXPECT_EQ(Text(kRegist, "registBtn"), "激活");
    // Empty, with the waiting hint, or the code hint once the focus moved.
    auto* code = dynamic_cast<lumavo::ui::CEditUI*>(driver.Control(kRegist, "authid_edit"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->GetText(), "");
    EXPECT_TRUE(code->GetHintText() == "等待接收手机激活认证码" || code->GetHintText() == "输入6位验证码");
    EXPECT_TRUE(Visible(kRegist, "authid_edit"));
    EXPECT_TRUE(Visible(kRegist, "get_sysnumber_bnt"));
    EXPECT_FALSE(Enabled(kRegist, "phonenumber_edit"));
    EXPECT_FALSE(Enabled(kRegist, "pwd_edit"));

    Click(kRegist, "registBtn");  // a hint is no code
    EXPECT_EQ(Text(kRegist, "point_text"), "请输入激活码！");
    // Five digits, one short of the six a code needs.
    driver.SetEdit(kRegist, "authid_edit", "12345");
    Click(kRegist, "registBtn");
    EXPECT_EQ(Text(kRegist, "point_text"), "输入激活码不正确，请重新输入！");
    // Covers both presses above, the empty code and the short one.
    EXPECT_EQ(fake.Account().script.Count("ActivateAccount"), 0);

    Click(kRegist, "get_sysnumber_bnt");
    EXPECT_EQ(fake.Account().script.Count("SendActivateCode"), 1);
    // Unlike the wait for a number, this countdown is shown.
    EXPECT_TRUE(Visible(kRegist, "time_edit"));
    Post(NOTICE_SEND_ACTIVATE_CODE_SUCCESS, 0, "验证码已发送");
    EXPECT_EQ(Text(kRegist, "point_text"), "验证码已发送");

    driver.SetEdit(kRegist, "authid_edit", "123456");
    Click(kRegist, "registBtn");
    EXPECT_EQ(fake.Account().script.Calls().back(), "ActivateAccount 10001234 123456");
    Post(NOTICE_ACTIVATE_FAILED, 401, "激活码错误");
    EXPECT_EQ(Text(kRegist, "point_text"), "激活码错误");
    // A failed activation ends the running countdown at once, so a new code can be requested
    // without waiting for it.
    EXPECT_TRUE(Enabled(kRegist, "get_sysnumber_bnt"));
    EXPECT_FALSE(Visible(kRegist, "time_edit"));

    // A code already read and a number offered: the end of a new countdown changes nothing more.
    Click(kRegist, "get_sysnumber_bnt");
    driver.Advance(122 * 1000);
    EXPECT_EQ(Text(kRegist, "registBtn"), "激活");

    Post(NOTICE_ACTIVATE_SUCCESS, 0, "激活成功");
    EXPECT_TRUE(driver.BoxesShown().empty());
    EXPECT_NE(driver.Window("UILoginFrame"), nullptr);
    EXPECT_EQ(driver.Window(kRegist), nullptr);
    // The closed window must have withdrawn from the notice hub.
    EXPECT_EQ(fake.Hub().Registrations(NOTICE_REGISTER_SUCCESS), 0);
}

TEST_F(RegistDialogTest, TabbingAwayReplacesANonDigitNumberByTheGreyHint) {
    OpenWithNumber("10001234");
    auto* field = dynamic_cast<lumavo::ui::CEditUI*>(driver.Control(kRegist, "phonenumber_edit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetHintText(), "输入手机号码");  // drawn grey while the field is empty, never its text
    EXPECT_EQ(Text(kRegist, "phonenumber_edit"), "");
    driver.SetEdit(kRegist, "phonenumber_edit", "1380000000a");
    // The focus change is simulated by a notification whose sender is the password field; the
    // phone field is checked in response.
    field->GetManager()->SendNotify(driver.Control(kRegist, "pwd_edit"), "setfocus");
    EXPECT_EQ(Text(kRegist, "phonenumber_edit"), "");
    EXPECT_EQ(field->GetHintText(), "输入手机号码");
    driver.SetEdit(kRegist, "phonenumber_edit", "13800000000");
    // A valid number must survive the same check when the password field loses the focus.
    field->GetManager()->SendNotify(driver.Control(kRegist, "pwd_edit"), "killfocus");
    EXPECT_EQ(Text(kRegist, "phonenumber_edit"), "13800000000");
    // The mask drops the alpha byte, so opaque black 0xFF000000 compares equal to 0.
    EXPECT_EQ(field->GetTextColor() & 0xFFFFFF, 0u);  // typed text is black, the hint alone grey
}

TEST_F(RegistDialogTest, EscapeAndCloseReturnToTheLoginWindowAndWithdrawEverything) {
    for (bool escape : {true, false}) {
        OpenWithNumber("10001234");
        // Moves the window into the activation phase first, so leaving is tested with a
        // registration half done.
        Post(NOTICE_REGISTER_SUCCESS, 0, "x");
        if (escape) {
            Key(kRegist, lumavo::ui::VK_ESCAPE);
        } else {
            Click(kRegist, "closebtn");
        }
        EXPECT_NE(driver.Window("UILoginFrame"), nullptr);
        ExpectEndedClean(kRegist);
        // Otherwise the second round would find the login window of the first and pass without a
        // new one.
        CloseAll({"UILoginFrame"});
    }
}

}  // namespace
