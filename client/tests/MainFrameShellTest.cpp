// The main window's shell: close and quit, logout with a restart, the tray, the child events,
// the menus' launches and the message from the updater's process.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <cstdlib>

#include "client/mainframe/SubWindows.h"
#include "client/setting/SettingDialog.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/registry/KeyFile.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/ClassPublisher.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/clienthome/ProgramRecorder.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ProgramRecorder;
using veltro::SubWindow;
using veltro::testing::MainFrameFixture;
using veltro::testing::PumpMessages;
using namespace lumavo::ui;
using namespace std::chrono_literals;

// The tests drive a real main window on the fixture's fake library and per-test folder, and read
// the result from the window, the fakes and the boxes shown. Open must come before anything that
// uses frame. SendMessage has handled its message when it returns, so checks may follow at once;
// PostMessage and Deliver depend on PumpMessages. Box answers are queued before the action that
// asks, because the box runs inside that action.
class MainFrameShellTest : public MainFrameFixture {
protected:
    // Judged by what quitting gives up, the hub registrations and the tray icon, since the window
    // object itself outlives a quit. Needs a live frame, so a test whose window gets destroyed
    // checks the hub directly instead.
    bool Quit() { return fake.Hub().Registrations() == 0 && !frame->HasTrayIcon(); }
};

TEST_F(MainFrameShellTest, CloseButtonFollowsTheRememberedChoice) {
    // saveExitNotice makes exitAction count as the remembered choice: true hides the window, false
    // quits.
    g_pUserInfo->saveExitNotice = true;
    g_pUserInfo->exitAction = true;
    Open();
    ASSERT_TRUE(driver.Click("UIMainFrame", "closebtn"));
    PumpMessages();
    EXPECT_FALSE(Quit());  // to the tray (or minimised where there is none)
    EXPECT_TRUE(frame->Widget()->isMinimized() || frame->Widget()->isHidden());

    // Changed while the window is open: the choice is read at each click, not once at creation.
    g_pUserInfo->exitAction = false;
    ASSERT_TRUE(driver.Click("UIMainFrame", "closebtn"));
    PumpMessages();
    EXPECT_TRUE(Quit());
}

TEST_F(MainFrameShellTest, WindowManagerCloseQuitsAtOnceWhenIdle) {
    Open();
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(Quit());
    EXPECT_TRUE(driver.BoxesShown().empty());
    EXPECT_TRUE(IsWindow(frame->GetHWND()));  // the main window stays until the loop ends
}

TEST_F(MainFrameShellTest, QuitDuringACallHangsUpAndQuitsWhenTheCallEnded) {
    Open();
    // With callState 3 the question is about a call in progress; the logout test uses 1 and gets
    // the dialling text.
    fake.Sip().callState = 3;
    driver.QueueBoxAnswer(IDCANCEL);
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    // BoxTexts accumulates over the test, so this comparison has to come before the second box is
    // shown.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"您当前正在通话中，您确定退出么"}));
    EXPECT_FALSE(Quit());

    driver.QueueBoxAnswer(IDOK);
    frame->SendMessage(WM_COMMAND, 57665);  // the tray menu's "退出"
    // Confirming only hangs up and notes the wish to leave. The quit itself waits for the call's
    // end, which is why Quit() is still false here.
    EXPECT_TRUE(frame->ExitAfterCall());
    EXPECT_EQ(fake.Sip().script.Count("HangupCall"), 1);
    EXPECT_FALSE(Quit());
    fake.Sip().callState = 4;
    // The literal 0 matches the int overload exactly, so a Notice with code 0 is posted rather
    // than a null pointer. The call state is set first, so it already reads as ended when the
    // notice is handled.
    Deliver(31, 0);
    EXPECT_TRUE(Quit());
}

TEST_F(MainFrameShellTest, LogoutCancelledDuringACallKeepsTheUser) {
    ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nUserName=1001\n"));
    Open();
    fake.Sip().callState = 1;
    driver.QueueBoxAnswer(IDCANCEL);
    frame->OnMenuItemClick(5);  // menu 108: "登出账号"
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"您正在拨打号码，您确定退出么？"}));
    // The file still being there shows that the question comes before anything is deleted; the
    // Stop count of 0 shows the same for the telephone side.
    EXPECT_TRUE(home.Exists("UserConfig.ini"));
    EXPECT_FALSE(Quit());
    EXPECT_EQ(fake.Sip().script.Count("Stop"), 0);
}

TEST_F(MainFrameShellTest, MenuLogoutForgetsTheUserAndStartsANewInstanceAfterLeaving) {
    ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nUserName=1001\n"));
    ProgramRecorder recorder(home.Path());
    // The recorder's copy takes the client's place in the program folder, so the restart launches
    // the copy and its command line can be read back.
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Veltro")));
    Open();
    // Proves that the class is published to begin with; without this the nullptr check after the
    // restart would pass for a window that was never findable.
    ASSERT_NE(FindWindow("UIMainFrame"), nullptr);
    frame->OnMenuItemClick(5);
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    const auto start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->argv, (std::vector<std::string>{home.File("Veltro")}));
    // The new instance finds no main window to hand itself over to.
    EXPECT_EQ(FindWindow("UIMainFrame"), nullptr);
    EXPECT_EQ(fake.Hub().Registrations(), 0);
    // The window is destroyed only as messages are pumped, and that clears g_pMainFrame. From here
    // on frame must not be used; TearDown skips its own destroy because the pointer is null.
    PumpMessages();
    EXPECT_EQ(g_pMainFrame, nullptr);
}

TEST_F(MainFrameShellTest, TrayClickShowsTheHiddenWindow) {
    Open();
    frame->ShowWindow(false, false);
    // The second argument is the icon's id: 2 is not this window's icon, so the click is refused
    // with 0 and the window stays hidden, while 1 is handled and returns 1.
    EXPECT_EQ(frame->SendMessage(veltro::WM_TRAY_NOTIFY, 2, WM_LBUTTONDOWN), 0);
    EXPECT_FALSE(frame->Widget()->isVisible());
    EXPECT_EQ(frame->SendMessage(veltro::WM_TRAY_NOTIFY, 1, WM_LBUTTONDOWN), 1);
    EXPECT_TRUE(frame->Widget()->isVisible());
    frame->ShowWindow(false, false);
    frame->SendMessage(WM_COMMAND, 40004);
    EXPECT_TRUE(frame->Widget()->isVisible());
}

TEST_F(MainFrameShellTest, ChildEventsClearTheirWindowsAndReloadAfterARemark) {
    Open();
    struct Case {
        WPARAM code;
        SubWindow kind;
    };
    const Case cases[] = {{1001, SubWindow::About},       {1002, SubWindow::Recharge}, {1003, SubWindow::Promotion},
                          {1004, SubWindow::Expired},     {1008, SubWindow::ShareAlbums},
                          {1009, SubWindow::Remark},      {11051, SubWindow::ExitConfirm}};
    for (const Case& c : cases) {
        // The slot is filled first because an empty one would pass the check below even if the
        // event did nothing.
        veltro::SubWindowSlot(c.kind) = frame;  // any window stands for the sub-window here
        frame->PostMessage(veltro::WM_MAINFRAME_CHILD_EVENT, c.code);
        PumpMessages();
        EXPECT_EQ(veltro::SubWindowSlot(c.kind), nullptr) << c.code;
    }
    // Set after Open, so the single contact counted below can only come from a reload triggered by
    // event 1010.
    fake.Contacts().contacts = {Contact("1001", 0)};
    EXPECT_EQ(frame->SendMessage(veltro::WM_MAINFRAME_CHILD_EVENT, 1010), 1);
    EXPECT_EQ(frame->AllContacts().size(), 1u);
    frame->SendMessage(veltro::WM_MAINFRAME_CHILD_EVENT, 11031);  // quit chosen
    EXPECT_TRUE(Quit());
}

TEST_F(MainFrameShellTest, MessagesClicksAndNoticesOpenTheirSubWindowsOnce) {
    g_pUserInfo->lastCallNum = "10007007";
    fake.Contacts().contacts = {Contact("10002002", 0)};
    Open();
    // Returns a closure for the table to run later, so message and code are captured by value;
    // they are gone once post returns.
    const auto post = [this](UINT message, WPARAM code = 0) {
        return [this, message, code] { frame->PostMessage(message, code); };
    };
    // A click runs its modal window at once: a quit queued first ends that loop.
    const auto click = [this](const char* name) {
        return [this, name] {
            PostQuitMessage(0);
            driver.Click("UIMainFrame", name);
        };
    };
    const auto selectContact = [this] {
        auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Control("friend_list"));
        ASSERT_NE(list, nullptr);
        TEventUI event;
        event.Type = UIEVENT_RBUTTONDOWN;
        // The contact is expected at index 1, not 0; the assertion on SelectedContact catches a
        // change in the list's layout.
        event.pSender = list->GetItemAt(1);
        event.pSender->Event(event);
        ASSERT_EQ(frame->SelectedContact().keloNumber, "10002002");
    };
    const auto promotion = [this] {
        // Not deleted here: the hub takes over the poster's reference.
        auto* notice = new Notice(0, "");
        notice->activity.activityId = "a2";
        notice->activity.activityMark = "L_75_3";
        Deliver(60, notice);
    };
    // Both variants end with the same 403 notice and differ only in what precedes it: 29 with a
    // number for an incoming call, 34 for an outgoing one. Only the outgoing one offers to add the
    // number as a friend.
    const auto refusedCall = [this](bool incoming) {
        return [this, incoming] {
            if (incoming) {
                Deliver(29, 0, "10007007");
            } else {
                Deliver(34, 0);
            }
            auto* ended = new Notice(0, "对方拒绝");
            ended->value = 403;
            Deliver(31, ended);
        };
    };
    // Count lies past the real kinds, so it can mark rows whose window has no slot to check.
    constexpr SubWindow kNone = SubWindow::Count;
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* windowClass;  // null: no window opens
        SubWindow slot;
    };
    const Case cases[] = {
        {"11041", post(veltro::WM_MAIN_ABOUT), "UIAboutDialog", SubWindow::About},
        {"11042", post(veltro::WM_MAIN_RECHARGE), "UIRechargeDialog", SubWindow::Recharge},
        {"child 1005", post(veltro::WM_MAINFRAME_CHILD_EVENT, 1005), "UIRechargeDialog", SubWindow::Recharge},
        {"11047", post(veltro::WM_MAIN_EXPIRED), "UIExpiredDialog", SubWindow::Expired},
        {"11049", post(veltro::WM_MAIN_REMARK), "UIRemarkDialog", SubWindow::Remark},
        {"11050", post(veltro::WM_MAIN_EXIT_CONFIRM), "CExitconfirmDlg", SubWindow::ExitConfirm},
        {"11027", post(veltro::WM_MAIN_OPEN_SETTINGS), "UISettingFrame", kNone},
        {"logo", click("logo"), "UISettingFrame", kNone},
        {"newmessage", click("newmessage"), "UIFindFriendsFrame", kNone},
        {"11046", post(veltro::WM_MAIN_SHARE_ALBUMS), "UIShareAlbumsDialog", kNone},
        {"notice 60", promotion, "UIRecvActivityDialog", SubWindow::Promotion},
        {"403 after an outgoing call", refusedCall(false), "UIAddFriend", kNone},
        {"403 after an incoming call", refusedCall(true), nullptr, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This row needs a selected contact before its message is posted. The std::string makes
        // the comparison one of text, not of pointers.
        if (std::string(c.what) == "11046") selectContact();
        c.act();
        PumpMessages();
        if (!c.windowClass) {
            // Meaningful only because the preceding row's UIAddFriend window was closed at the end
            // of its round.
            EXPECT_EQ(driver.Window("UIAddFriend"), nullptr);
            continue;
        }
        const lumavo::ui::HWND first = driver.Window(c.windowClass);
        ASSERT_NE(first, nullptr);
        if (c.slot != kNone) {
            ASSERT_NE(veltro::SubWindowSlot(c.slot), nullptr);
            EXPECT_EQ(veltro::SubWindowSlot(c.slot)->GetHWND(), first);
        }
        // A second request brings the open window back instead of making another.
        if (c.slot != kNone || std::string(c.windowClass) != "UIAddFriend") {
            c.act();
            PumpMessages();
            EXPECT_EQ(driver.Window(c.windowClass), first);
            if (c.slot != kNone) {
                EXPECT_EQ(veltro::SubWindowSlot(c.slot)->GetHWND(), first);
            }
        }
        // Some rows share a class, such as the two for UIRechargeDialog. A window left open would
        // be found by the later row, which would then pass without opening anything.
        CloseSubWindows();
    }
    EXPECT_EQ(driver.Read("UIMainFrame", "noticeinfo_text")->text, "对方拒绝");
}

TEST_F(MainFrameShellTest, TheSettingsWindowsLogoutClosesItBeforeTheMainWindowRestarts) {
    ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Veltro")));
    Open();
    frame->PostMessage(veltro::WM_MAIN_OPEN_SETTINGS);
    PumpMessages();
    CWindowWnd* settings = WindowRegistry::FindByClass("UISettingFrame");
    ASSERT_NE(settings, nullptr);
    settings->PostMessage(veltro::WM_SETTING_LOGOUT);  // after a changed password
    // The first round handles the settings window's logout; the second leaves room for messages
    // posted in turn on the way to the main window's restart.
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(WindowRegistry::FindByClass("UISettingFrame"), nullptr);
    EXPECT_EQ(FindWindow("UIMainFrame"), nullptr);
    const auto start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->argv, (std::vector<std::string>{home.File("Veltro")}));
}

TEST_F(MainFrameShellTest, MenusStartTheFeedbackToolAndTheForumPage) {
    ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Gallith")));
    // Writing a placeholder creates the bin folder that the next copy goes into.
    ASSERT_TRUE(home.Write("bin/.keep", ""));
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("bin/xdg-open")));
    // Kept as an own string because setenv may invalidate what getenv returned; a missing PATH
    // becomes empty, as a std::string cannot be built from null.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front, so a lookup of xdg-open finds the recorder before any installed
    // one.
    setenv("PATH", (home.File("bin") + ":" + oldPath).c_str(), 1);
    ASSERT_TRUE(lumavo::registry::KeyFile().WriteString("Software\\Lumavo\\Veltro", "SiteUrl", "http://127.0.0.1:9/site"));
    Open();
    frame->OnMenuItemClick(2);
    auto start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->argv, (std::vector<std::string>{home.File("Gallith"), "-type=suggest"}));

    frame->SendMessage(WM_COMMAND, 40007);
    start = recorder.Next();
    // Put back ahead of the ASSERTs below, since a failing one leaves the test at once and later
    // tests share this environment.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(start);
    ASSERT_EQ(start->argv.size(), 2u);
    // The stored SiteUrl with /bbs.php appended.
    EXPECT_EQ(start->argv[1], "http://127.0.0.1:9/site/bbs.php");
}

TEST_F(MainFrameShellTest, TheUpdatersMessageComesFromAnotherProcess) {
    Open();
    g_strPendingUpdateVersion = "2.0.0.1";
    driver.SetPumpBeforeAnswer(false);
    // Posted by another process through the published class, as the updater does.
    lumavo::doubles::ChildProcess child({UI_POST_CLASS_PATH, "UIMainFrame", "3027"});
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] {
        late = true;
        // The nested loop has to be woken to look at its condition again; setting late alone would
        // not end it.
        UiThread::Instance().WakeLoops();
    });
    deadline.start(10000);
    // The message arrives from outside, so the loop must keep running until the box appears. After
    // ten seconds it gives up, and the comparison below fails on an empty list instead of the test
    // hanging.
    UiThread::Instance().RunNested([&] { return late || !driver.BoxesShown().empty(); });
    child.Wait();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"新版本：2.0.0.1，已下载完成，请重启客户端完成安装。"}));
}

}  // namespace
