// The expiry reminder and the remark editor on the fake business library: their buttons, keys
// and the close events the main window gets.
#include <gtest/gtest.h>

#include "client/common/ChildEvents.h"
#include "client/dialogs/ExpiredDialog.h"
#include "client/dialogs/RemarkDialog.h"
#include "client/tests/AccountTestSupport.h"
#include "platform/ui/FrameWidget.h"

namespace {

using veltro::testing::EventRecorder;
using veltro::testing::PumpMessages;
using Codes = std::vector<lumavo::ui::WPARAM>;

// Adds a recorder in the main window's place to the small-window fixture, so a test can check
// which child events a dialog sends and in which order.
class SmallDialogsTest : public veltro::testing::SmallWindowTest {
protected:
    EventRecorder main{"UIMainFrame", veltro::WM_MAINFRAME_CHILD_EVENT};
};

TEST_F(SmallDialogsTest, ExpiryWindowReportsRechargeThenItsClose) {
    Open(new veltro::CExpired("视频服务将于2027年1月1日到期"));
    EXPECT_EQ(Text("UIExpiredDialog", "expiredinfo"), "视频服务将于2027年1月1日到期");
    Click("UIExpiredDialog", "recharge_btn");
    // 1005 reports the recharge button and 1004 the close. The order matters: the main window
    // hears of the choice before the window is gone.
    EXPECT_EQ(main.codes, (Codes{1005, 1004}));
    EXPECT_EQ(driver.Window("UIExpiredDialog"), nullptr);

    for (const char* way : {"ignore_btn", "closebtn", "escape"}) {
        SCOPED_TRACE(way);
        // The recorder keeps its codes from window to window, so it is emptied before each way of
        // closing.
        main.codes.clear();
        Open(new veltro::CExpired("x"));
        if (std::string(way) == "escape") {
            Key("UIExpiredDialog", lumavo::ui::VK_ESCAPE);
        } else {
            Click("UIExpiredDialog", way);
        }
        // Button, close box and Escape all report the close alone, without the recharge code.
        EXPECT_EQ(main.codes, Codes{1004});
    }
}

TEST_F(SmallDialogsTest, RemarkEditorSavesAndReportsOnce) {
    ContactInfo first;
    first.id = "A1";
    first.name = "老王";
    veltro::CRemark* editor = Open(new veltro::CRemark(first));
    EXPECT_EQ(Text("UIRemarkDialog", "remark_name"), "老王");

    ContactInfo second;
    second.id = "B2";
    second.name = "小李";
    ASSERT_TRUE(editor->SetContact(second));  // as the main window switches an open editor
    // The text is set in a separate step after the contact; the caller has to do both when it
    // switches the editor.
    editor->SetRemarkText(second.name);
    EXPECT_EQ(Text("UIRemarkDialog", "remark_name"), "小李");
    ContactInfo noId;
    noId.name = "无名";
    // A contact without an id is refused, and the editor keeps the second one, as the save further
    // down shows.
    EXPECT_FALSE(editor->SetContact(noId));

    // A result of -1 makes the save fail. No event may reach the main window then, or it would
    // take the remark as saved.
    fake.Contacts().script.SetResult("UpdateContactName", -1);
    driver.SetEdit("UIRemarkDialog", "remark_name", "李四");
    Click("UIRemarkDialog", "confirm_btn");  // a failed save keeps the window and the text
    EXPECT_NE(driver.Window("UIRemarkDialog"), nullptr);
    EXPECT_EQ(Text("UIRemarkDialog", "remark_name"), "李四");
    EXPECT_TRUE(main.codes.empty());

    fake.Contacts().script.SetResult("UpdateContactName", 0);
    Click("UIRemarkDialog", "confirm_btn");
    // The id is B2 although the editor was opened for A1, so the save uses the contact set last.
    EXPECT_EQ(fake.Contacts().script.Calls().back(), "UpdateContactName B2 李四");
    // The saved code 1010 comes before the close code 1009, and the failed attempt has added
    // nothing.
    EXPECT_EQ(main.codes, (Codes{1010, 1009}));
    EXPECT_EQ(driver.Window("UIRemarkDialog"), nullptr);
}

TEST_F(SmallDialogsTest, RemarkEditorEscapeClosesWithoutSaving) {
    ContactInfo contact;
    contact.id = "A1";
    Open(new veltro::CRemark(contact));
    // The emptied text is a pending change, so Escape has something to discard; just the close
    // code may follow.
    driver.SetEdit("UIRemarkDialog", "remark_name", "");
    Key("UIRemarkDialog", lumavo::ui::VK_ESCAPE);
    EXPECT_EQ(fake.Contacts().script.Count("UpdateContactName"), 0);
    EXPECT_EQ(main.codes, Codes{1009});
}

}  // namespace
