// The exit confirmation: the option pair, the confirm table, and the close event the main window
// gets whatever way the window closed.
#include <gtest/gtest.h>

#include "client/common/ChildEvents.h"
#include "client/dialogs/ExitConfirmDlg.h"
#include "client/tests/AccountTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/FrameWidget.h"

namespace {

using veltro::testing::EventRecorder;
using Codes = std::vector<lumavo::ui::WPARAM>;

class ExitConfirmTest : public veltro::testing::SmallWindowTest {
protected:
    // Receives the child events under the main window's class name and keeps their codes in order.
    EventRecorder main{"UIMainFrame", veltro::WM_MAINFRAME_CHILD_EVENT};
};

TEST_F(ExitConfirmTest, ExitConfirmationPreselectsTheSavedChoiceAndKeepsAtMostOneOption) {
    for (bool toTray : {true, false}) {
        g_pUserInfo->exitAction = toTray;
        Open(new veltro::CExitconfirmDlg());
        EXPECT_EQ(driver.Read("CExitconfirmDlg", "hide_btn")->selected, toTray);
        EXPECT_EQ(driver.Read("CExitconfirmDlg", "exit_btn")->selected, !toTray);
        CloseAll({"CExitconfirmDlg"});
    }
    // The loop ended with exitAction false, so this dialog opens with exit_btn selected.
    Open(new veltro::CExitconfirmDlg());
    Click("CExitconfirmDlg", "exit_btn");  // the selected one: cleared
    EXPECT_FALSE(driver.Read("CExitconfirmDlg", "exit_btn")->selected);
    EXPECT_FALSE(driver.Read("CExitconfirmDlg", "hide_btn")->selected);
    // With neither option selected there is nothing to confirm, so the button is disabled until
    // one is chosen.
    EXPECT_FALSE(Enabled("CExitconfirmDlg", "confirmBtn"));
    Click("CExitconfirmDlg", "hide_btn");
    EXPECT_TRUE(driver.Read("CExitconfirmDlg", "hide_btn")->selected);
    EXPECT_TRUE(Enabled("CExitconfirmDlg", "confirmBtn"));
    // Selecting one option clears the other; the pair is never selected together.
    Click("CExitconfirmDlg", "exit_btn");
    EXPECT_FALSE(driver.Read("CExitconfirmDlg", "hide_btn")->selected);
    EXPECT_TRUE(driver.Read("CExitconfirmDlg", "exit_btn")->selected);

    // Escape changes nothing and still reports the close.
    main.codes.clear();
    g_pUserInfo->saveExitNotice = false;
    Key("CExitconfirmDlg", lumavo::ui::VK_ESCAPE);
    // Only the close event arrives: no 11031 or 11032 goes out without a confirmation.
    EXPECT_EQ(main.codes, Codes{11051});
    EXPECT_FALSE(g_pUserInfo->exitAction);
    EXPECT_FALSE(g_pUserInfo->saveExitNotice);
}

TEST_F(ExitConfirmTest, ExitConfirmationTable) {
    struct Row {
        bool remember, toTray;
        lumavo::ui::WPARAM code;
    };
    // The code follows the chosen option alone, 11032 for the tray and 11031 for exit; remembering
    // the choice does not alter it.
    const Row rows[] = {{true, true, 11032}, {true, false, 11031}, {false, true, 11032}, {false, false, 11031}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.remember) + std::to_string(row.toTray));
        main.codes.clear();
        // Both fields start as the opposite of what the row expects, so a confirm that stored
        // nothing would fail in every row.
        g_pUserInfo->exitAction = !row.toTray;
        g_pUserInfo->saveExitNotice = !row.remember;
        Open(new veltro::CExitconfirmDlg());
        Click("CExitconfirmDlg", row.toTray ? "hide_btn" : "exit_btn");
        // notice_btn toggles and opens in a state that depends on the saved value, so it is
        // clicked only when it differs from the row.
        if (driver.Read("CExitconfirmDlg", "notice_btn")->selected != row.remember) {
            Click("CExitconfirmDlg", "notice_btn");
        }
        Click("CExitconfirmDlg", "confirmBtn");
        // The order is part of the check: the main window learns the choice before it hears that
        // the dialog closed.
        EXPECT_EQ(main.codes, (Codes{row.code, 11051}));
        EXPECT_EQ(g_pUserInfo->exitAction, row.toTray);
        EXPECT_EQ(g_pUserInfo->saveExitNotice, row.remember);
        // A new record is filled from the stored settings, so this checks what was saved, not what
        // g_pUserInfo holds in memory.
        veltro::CBeanUserInfo saved;  // what Save wrote
        EXPECT_EQ(saved.exitAction, row.toTray);
        EXPECT_EQ(saved.saveExitNotice, row.remember);
        EXPECT_EQ(driver.Window("CExitconfirmDlg"), nullptr);
    }
}

}  // namespace
