/*
 * Drives both dialogs in-process against a test FTP server and checks the modal result, the files
 * written, the stored archive and the number of restarts. Each test queues its user actions with a
 * zero timer before DoModal, because DoModal blocks until the dialog closes. The fixture replaces
 * the restart with a counter, so no client is started.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

#include "platform/ui/CEditUI.h"
#include "platform/ui/UiDriver.h"
#include "tools/crash/GallithDlg.h"
#include "tools/crash/tests/GallithTestSupport.h"
#include "tools/dialog/DialogSkin.h"
#include "tools/dialog/tests/DialogKeys.h"

namespace lumavo::gallith {
namespace {

using doubles::FtpServer;
using testing::GallithHome;
using testing::kFtpPassword;
using testing::kFtpUser;
using tools::testing::PressKey;
using tools::testing::ReadFile;

// Both dialogs on a core whose client restarts are counted.
class GallithDialogTest : public ::testing::Test {
public:
    GallithDialogTest() {
        m_seams.restart = [this](const std::string&) { ++m_restarts; };
    }
    // The core gets the counting restart from m_seams, which the constructor has filled before any
    // test body runs.
    CGallithCore MakeCore() { return CGallithCore(m_home.Folder(), testing::SettingsFor(m_server), m_seams); }
    // Gives the inner Qt widget of an edit box, so that key presses can be sent straight to it.
    QWidget* Box(const char* windowClass, const char* id) const {
        return dynamic_cast<ui::CRichEditUI*>(m_driver.Control(windowClass, id))->Input();
    }

    GallithHome m_home;
    FtpServer m_server{kFtpUser, kFtpPassword};
    GallithSeams m_seams;
    int m_restarts = 0;
    ui::UiDriver m_driver;
};

TEST_F(GallithDialogTest, FeedbackSubmitStoresTheArchiveOnTheFtpServer) {
    ASSERT_TRUE(m_server.Running());
    m_home.SetUser("13800138000");
    m_home.AddReportFiles();
    CGallithCore core = MakeCore();
    CBugCommitDlg dialog(core);
    // The timer fires once DoModal runs its event loop, when the dialog's controls can be reached.
    QTimer::singleShot(0, [this] {
        // Return in the multi-line box is a line break, not the default button.
        ASSERT_TRUE(m_driver.SetEdit("BugCommitDlg", "1003", "please add"));
        auto* box = dynamic_cast<QPlainTextEdit*>(Box("BugCommitDlg", "1003"));
        box->moveCursor(QTextCursor::End);
        PressKey(box, Qt::Key_Return);
        box->insertPlainText("a button");
        // Still visible, so Return has not pressed the default button, which would have hidden the
        // dialog.
        EXPECT_TRUE(m_driver.Read("BugCommitDlg", "1003")->visible);
        m_driver.Click("BugCommitDlg", "1001");
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.Result(), ReportResult::Uploaded);
    // The line break typed with Return is stored as "\r\n".
    EXPECT_EQ(ReadFile(m_home / "crashrpt/user_describe.txt"), "please add\r\na button");
    const std::string stored = m_server.WaitForStored();
    EXPECT_NE(stored.find("brisolo_suggest_13800138000_"), std::string::npos) << stored;
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(GallithDialogTest, FeedbackCancelsWithoutWritingOrRestarting) {
    CGallithCore core = MakeCore();
    // Both ways out, Escape and the cancel button, must end in the same result.
    for (const bool escape : {true, false}) {
        CBugCommitDlg dialog(core);
        QTimer::singleShot(0, [&] {
            if (escape) PressKey(Box("BugCommitDlg", "1003"), Qt::Key_Escape);
            else m_driver.Click("BugCommitDlg", "1002");
        });
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    }
    EXPECT_FALSE(std::filesystem::exists(m_home / "crashrpt/user_describe.txt"));
    EXPECT_EQ(m_restarts, 0);
}

// Crosses the ways of cancelling with the state of the restart box. Each case opens a new dialog
// on the same core.
TEST_F(GallithDialogTest, CrashNoSendRestartsTheClientOnlyWhenTheBoxIsTicked) {
    CGallithCore core = MakeCore();
    struct Case {
        // True when the case clears the restart box before cancelling.
        bool clear;
        std::function<void(GallithDialogTest&, CGallithDlg&)> cancel;
        int restarts;
    };
    // Control "2" is IDCANCEL, the id the template gives the button that does not send.
    const auto noSend = [](GallithDialogTest& t, CGallithDlg&) { t.m_driver.Click("GallithDlg", "2"); };
    const auto escape = [](GallithDialogTest& t, CGallithDlg&) {
        PressKey(t.Box("GallithDlg", "1000"), Qt::Key_Escape);
    };
    // The system close command stands for a click on the close box.
    const auto closeCommand = [](GallithDialogTest&, CGallithDlg& d) {
        ui::SendMessage(d.GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
    };
    // The Escape and close cases differ in the box as well, so both routes are seen to honour its
    // state: ticked gives one restart, cleared gives none.
    const std::vector<Case> cases = {
        {false, noSend, 1}, {true, noSend, 0}, {false, escape, 1}, {true, closeCommand, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The counter belongs to the fixture and would otherwise carry over from the previous
        // case.
        m_restarts = 0;
        CGallithDlg dialog(core);
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(m_driver.Read("GallithDlg", "1002")->selected);  // starts ticked
            if (cases[i].clear) m_driver.Click("GallithDlg", "1002");
            cases[i].cancel(*this, dialog);
        });
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL) << i;
        EXPECT_EQ(m_restarts, cases[i].restarts) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(m_home / "crashrpt/user_describe.txt"));
}

TEST_F(GallithDialogTest, CrashSendWithTheBoxClearedReportsWithoutRestart) {
    ASSERT_TRUE(m_server.Running());
    m_home.AddReportFiles();
    CGallithCore core = MakeCore();
    CGallithDlg dialog(core);
    QTimer::singleShot(0, [this] {
        EXPECT_EQ(m_driver.Read("GallithDlg", "caption")->text, "错误报告-Lumavo");
        // Clears the box, which starts ticked; the tick is read when the send button is clicked,
        // so this has to come first.
        m_driver.Click("GallithDlg", "1002");
        m_driver.SetEdit("GallithDlg", "1000", "it closed");
        m_driver.Click("GallithDlg", "1");
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.Result(), ReportResult::Uploaded);
    // No user was set, so the user part is empty and two underscores meet.
    EXPECT_NE(m_server.WaitForStored().find("brisolo_crashrpt__"), std::string::npos);
    EXPECT_EQ(m_restarts, 0);
}

}  // namespace
}  // namespace lumavo::gallith
