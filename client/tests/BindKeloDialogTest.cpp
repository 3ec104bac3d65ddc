// The number-binding window on the fake business library: the ten number requests, binding, the
// question on every way out, and the hand-over to a new login window after a result.
#include <gtest/gtest.h>

#include "client/account/BindKeloDialog.h"
#include "client/tests/AccountTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace {

using veltro::CBindKeloDialog;
using veltro::testing::PumpMessages;

constexpr const char* kBind = "UIBindKeloDialog";

class BindKeloDialogTest : public veltro::testing::SmallWindowTest {
protected:
    // The pump handles what is queued after opening, so the first number request is already
    // counted when a test goes on. The account and password given here return in the
    // BindKeloNumber call.
    void OpenBind() {
        Open(new CBindKeloDialog("13800000000", "secret1"));
        PumpMessages();
    }
    // A result leaves a login window behind, so both window classes are closed whatever the test
    // opened.
    void TearDown() override { CloseAll({kBind, "UILoginFrame"}); }
};

TEST_F(BindKeloDialogTest, TenNumberRequestsAtMost) {
    OpenBind();
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 1);
    // Opening the window has used one of the ten requests, so the label starts at 9; nine clicks
    // bring it to 0 and the total to 1 + 9 = 10.
    EXPECT_EQ(Text(kBind, "change_sysnumber_btn"), "重新获取(9)");
    for (int i = 0; i < 9; ++i) Click(kBind, "change_sysnumber_btn");
    EXPECT_EQ(Text(kBind, "change_sysnumber_btn"), "重新获取(0)");
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 10);
    // The answer has to be queued before the click, because the box comes up while the click is
    // handled. The click must add no request, so the count stays at 10.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    Click(kBind, "change_sysnumber_btn");
    EXPECT_EQ(fake.Account().script.Count("GetKeloNumberList"), 10);
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "获取次数已用完，不能再获取");
    EXPECT_EQ(driver.BoxesShown()[0].caption, "提示");
}

TEST_F(BindKeloDialogTest, BindsTheOfferedNumberOnly) {
    OpenBind();
    Click(kBind, "bindbtn");
    EXPECT_EQ(Text(kBind, "point_text"), "待绑定激活的视频号不能为空");
    EXPECT_EQ(fake.Account().script.Count("BindKeloNumber"), 0);

    Post(NOTICE_NUMBER_LIST_FAILED, 503, "无可用号码");
    EXPECT_EQ(Text(kBind, "point_text"), "获取视频号失败,描述:无可用号码,原因值:503");
    EXPECT_TRUE(Visible(kBind, "point_text"));
    // A success notice with an empty list is accepted and offers nothing; the number field stays
    // empty.
    Post(NOTICE_NUMBER_LIST_SUCCESS, [](Notice&) {});
    EXPECT_EQ(Text(kBind, "sysnumber_text"), "");
    // Only the first number of the list is shown, and the bind call sends exactly that one.
    Post(NOTICE_NUMBER_LIST_SUCCESS, [](Notice& n) { n.numbers = {"10001234", "10005678"}; });
    EXPECT_EQ(Text(kBind, "sysnumber_text"), "10001234");
    Click(kBind, "bindbtn");
    EXPECT_EQ(fake.Account().script.Calls().back(), "BindKeloNumber 13800000000 secret1 10001234");
}

TEST_F(BindKeloDialogTest, EveryWayOutAsksFirst) {
    OpenBind();
    driver.QueueBoxAnswer(lumavo::ui::IDNO);
    Key(kBind, lumavo::ui::VK_ESCAPE);
    driver.QueueBoxAnswer(lumavo::ui::IDNO);
    Click(kBind, "closebtn");
    driver.QueueBoxAnswer(lumavo::ui::IDNO);
    // The system close command is sent straight to the window, as it has no control to click.
    lumavo::ui::SendMessage(driver.Window(kBind), lumavo::ui::WM_SYSCOMMAND, lumavo::ui::SC_CLOSE, 0);
    PumpMessages();
    ASSERT_EQ(driver.BoxesShown().size(), 3u);
    for (const auto& box : driver.BoxesShown()) EXPECT_EQ(box.text, "帐号激活未完成，是否退出？");
    EXPECT_NE(driver.Window(kBind), nullptr);

    driver.QueueBoxAnswer(lumavo::ui::IDYES);
    Key(kBind, lumavo::ui::VK_ESCAPE);
    ExpectEndedClean(kBind);
}

TEST_F(BindKeloDialogTest, ResultsHandOverToANewLoginWindow) {
    // The saved user, with the password in memory only; auto login on, which mode 1 ignores.
    g_pUserInfo->userName = "13800000000";
    g_pUserInfo->password = "secret1";
    g_pUserInfo->keepPswd = false;
    g_pUserInfo->autoLogin = true;
    // The list of shown boxes grows over both passes, so the newest is read with back(), while the
    // recorded calls are cleared to let the Login count cover one pass.
    for (int type : {NOTICE_BIND_NUMBER_SUCCESS, NOTICE_BIND_NUMBER_FAILED}) {
        SCOPED_TRACE(type);
        fake.Account().script.ClearCalls();
        OpenBind();
        driver.QueueBoxAnswer(lumavo::ui::IDOK);
        Post(type, type == NOTICE_BIND_NUMBER_SUCCESS ? 0 : 409, type == NOTICE_BIND_NUMBER_SUCCESS ? "" : "号码已被占用");
        ASSERT_FALSE(driver.BoxesShown().empty());
        EXPECT_EQ(driver.BoxesShown().back().text, type == NOTICE_BIND_NUMBER_SUCCESS
                                                       ? "帐号激活成功"
                                                       : "帐号激活失败，请稍候重试，描述:号码已被占用，原因值:409");
        EXPECT_NE(driver.Window("UILoginFrame"), nullptr);
        // autoLogin is true in both passes, so the 0 after a failure shows that the setting alone
        // starts no login there. After a success the new window logs in once with the user in
        // memory.
        EXPECT_EQ(fake.Account().script.Count("Login"), type == NOTICE_BIND_NUMBER_SUCCESS ? 1 : 0);
        if (type == NOTICE_BIND_NUMBER_SUCCESS) {
            EXPECT_EQ(fake.Account().script.Calls().back(), "Login 13800000000 secret1");
        }
        ExpectEndedClean(kBind);
    }
}

}  // namespace
