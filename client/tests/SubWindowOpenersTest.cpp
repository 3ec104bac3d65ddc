// The main window's openers of the small windows: one window per registry pointer, an open one
// brought back instead of a second, and the invitation to the last dialled number.
#include <gtest/gtest.h>

#include <functional>

#include "client/common/ChildEvents.h"
#include "client/dialogs/RemarkDialog.h"
#include "client/dialogs/SubWindowOpeners.h"
#include "client/tests/AccountTestSupport.h"
#include "client/user/BeanUserInfo.h"

namespace {

using lumavo::ui::CWindowWnd;
using veltro::testing::PumpMessages;

// Fixture for openers that keep their window in a pointer owned by the caller. Some of them run a
// modal loop, which would block the test, so those calls go through RunModal.
class SubWindowOpenersTest : public veltro::testing::SmallWindowTest {
protected:
    // Runs a modal opener: a quit queued first ends its loop at once, the window stays open.
    void RunModal(const std::function<void()>& open) {
        lumavo::ui::PostQuitMessage(0);
        open();
        PumpMessages();
    }
    void TearDown() override {
        // Windows opened through RunModal outlive their loop and have to be closed by class name.
        // The list covers more windows than a single test opens.
        CloseAll({"UIAboutDialog", "CExitconfirmDlg", "UIRechargeDialog", "UIExpiredDialog", "UIRecvActivityDialog",
                  "UIRemarkDialog", "UIAddFriend"});
    }
};

TEST_F(SubWindowOpenersTest, AnOpenWindowIsBroughtBackInsteadOfASecond) {
    CWindowWnd* about = nullptr;
    RunModal([&] { veltro::OpenAboutBox(about); });
    ASSERT_NE(about, nullptr);
    CWindowWnd* first = about;
    RunModal([&] { veltro::OpenAboutBox(about); });
    // The second call leaves the pointer as it was, so no new window has replaced the first.
    EXPECT_EQ(about, first);
    about->Close();
    PumpMessages();
    EXPECT_EQ(driver.Window("UIAboutDialog"), nullptr);

    CWindowWnd* recharge = nullptr;
    veltro::OpenRechargeWindow(recharge);
    ASSERT_NE(recharge, nullptr);
    EXPECT_EQ(fake.Account().script.Count("QueryOrderList"), 1);
    veltro::OpenRechargeWindow(recharge);
    // Still one query: bringing the open window back does not ask for the order list again.
    EXPECT_EQ(fake.Account().script.Count("QueryOrderList"), 1);

    ContactInfo first_contact;
    first_contact.id = "A1";
    first_contact.name = "老王";
    CWindowWnd* remark = nullptr;
    RunModal([&] { veltro::OpenRemarkEditor(remark, nullptr, first_contact); });
    ASSERT_NE(remark, nullptr);
    ContactInfo second;
    second.id = "B2";
    second.name = "小李";
    // Called without RunModal, because the editor is already open: the call just switches the
    // contact and returns.
    veltro::OpenRemarkEditor(remark, nullptr, second);
    EXPECT_EQ(driver.Read("UIRemarkDialog", "remark_name")->text, "小李");
    ContactInfo noId;
    noId.name = "无名";
    // A contact without an id cannot be edited, so the editor goes on showing the second contact.
    veltro::OpenRemarkEditor(remark, nullptr, noId);
    EXPECT_EQ(driver.Read("UIRemarkDialog", "remark_name")->text, "小李");
}

TEST_F(SubWindowOpenersTest, InvitationForTheLastCallSendsToThatNumber) {
    g_pUserInfo->keloNum = "10000001";
    // With an empty nickname the invitation falls back to the user's own number, which the
    // signature field shows below.
    g_pUserInfo->nickName = "";
    g_pUserInfo->lastCallNum = "10007007";
    RunModal([] { veltro::OpenInvitationForLastCall(); });
    EXPECT_EQ(driver.Read("UIAddFriend", "usernickname_text")->text, "");
    EXPECT_EQ(driver.Read("UIAddFriend", "usersignature_edit")->text, "10000001");  // no nickname
    driver.Click("UIAddFriend", "confirmBtn");
    PumpMessages();
    // The last argument is the number dialled last, taken from the user record and not typed in
    // the window.
    EXPECT_EQ(fake.Messages().script.Calls().back(), "SendMessage 10000001 10000001 10007007");
    // An invitation for the last call sends a message but adds no contact.
    EXPECT_EQ(fake.Contacts().script.Count("AddContact"), 0);
}

}  // namespace
