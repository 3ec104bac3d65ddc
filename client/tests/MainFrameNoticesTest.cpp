// The main window's handling of the service's notices, on the fake business library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "client/call/VideoDialog.h"
#include "client/mainframe/MainFrameEnv.h"
#include "client/tests/MainFrameTestSupport.h"
#include "platform/ini/Profile.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/clienthome/ProgramRecorder.h"

namespace {

using lumavo::doubles::ProgramRecorder;
using veltro::testing::LogCapture;
using veltro::testing::MainFrameFixture;
using namespace lumavo::ui;
using namespace std::chrono_literals;

class MainFrameNoticesTest : public MainFrameFixture {};

TEST_F(MainFrameNoticesTest, EveryTypeIsReleasedOnceHandledOrNot) {
    Open();
    // Types 1 to 65 without 33 make 64 notices, each with its own Notice object, so a type that
    // nobody releases shows up in the hub's count.
    for (int type = 1; type <= 65; ++type) {
        if (type == 33) continue;  // quits; below
        fake.Hub().PostNotice(type, new Notice(1, "x"));
    }
    veltro::testing::PumpMessages();
    // Only the types nobody (main window, call window) subscribed to wait in the hub.
    std::set<int> subscribed(std::begin(veltro::kMainFrameNotices), std::end(veltro::kMainFrameNotices));
    // A set, because a type that both windows subscribe to must count once.
    subscribed.insert(std::begin(veltro::kCallWindowNotices), std::end(veltro::kCallWindowNotices));
    // 33 is among the subscribed types but was not posted, so one type fewer than the set's size
    // was taken. With a set of 20 types, 19 notices are handled and 64 - 20 + 1 = 45 are held
    // back.
    EXPECT_EQ(fake.Hub().HeldBack(), 64 - static_cast<int>(subscribed.size()) + 1);
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), fake.Hub().HeldBack());

    // Notices queued when the window goes are released by the discard.
    fake.Hub().PostNotice(42, new Notice(0, ""));
    // Both notices are still queued when the subscriptions and then the window go, because nothing
    // is pumped in between.
    fake.Hub().PostNotice(45, new Notice(0, ""));
    frame->UnsubscribeNotices();
    frame->DestroyWindow();
    veltro::testing::PumpMessages();
    EXPECT_EQ(fake.Hub().Registrations(), 0);
    fake.Hub().Reset();
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
}

TEST_F(MainFrameNoticesTest, StopResultQuitsAndWithdrawsEverySubscription) {
    Open();
    Deliver(33, 0);
    EXPECT_EQ(fake.Hub().Registrations(), 0);
    EXPECT_FALSE(frame->HasTrayIcon());
    // The order matters: the call state is asked for and the presence published while the service
    // is still running, and Stop comes last.
    EXPECT_EQ(fake.Sip().script.Calls(), (std::vector<std::string>{"Start  ", "GetCallState", "PubPresence", "Stop"}));
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
}

TEST_F(MainFrameNoticesTest, OutgoingCallGetsOneCallLogRowThatTheDisconnectCompletes) {
    Open();
    auto* input = dynamic_cast<CEditUI*>(Control("input_edit"));
    // The call window waits hidden from the first display on and comes for the call.
    CWindowWnd* call = WindowRegistry::Find(driver.Window("UIVideoFrame"));
    ASSERT_NE(call, nullptr);
    EXPECT_FALSE(call->Widget()->isVisible());
    input->SetText("5551234");
    frame->DialNumber();
    // Notice 34 with code 0 reports that the call is going out. It adds the call log row, brings
    // the call window to the front and hides the main window.
    Deliver(34, 0);
    EXPECT_TRUE(call->Widget()->isVisible());
    ASSERT_EQ(fake.CallLogs().rows.size(), 1u);
    EXPECT_EQ(fake.CallLogs().rows[0].number, "5551234");
    EXPECT_EQ(fake.CallLogs().rows[0].callType, 0);
    EXPECT_FALSE(frame->Widget()->isVisible());  // hidden for the call

    Deliver(31, 0);
    // The disconnect completes row 1, the one added when the call went out, instead of adding
    // another, so the count stays at one.
    EXPECT_EQ(fake.CallLogs().script.Count("UpdateCallLog 1"), 1);
    EXPECT_EQ(fake.CallLogs().rows.size(), 1u);
    EXPECT_TRUE(frame->Widget()->isVisible());
    EXPECT_TRUE(Control("dialing_view")->IsVisible());
    EXPECT_FALSE(Control("noticeinfo_view")->IsVisible());  // reason 0: no text

    auto* ended = new Notice(0, "对方已挂断");
    // The reason travels in value, apart from the code. With 486 the notice's text is shown; the
    // disconnect before it carried no reason and left the notice view hidden.
    ended->value = 486;
    Deliver(31, ended);
    EXPECT_EQ(Text("noticeinfo_text"), "对方已挂断");
}

TEST_F(MainFrameNoticesTest, FailedCallsLeaveAShortRowAndTheirTexts) {
    Open();
    auto* input = dynamic_cast<CEditUI*>(Control("input_edit"));
    input->SetText("5551234");
    frame->DialNumber();
    struct Case {
        int code;
        const char* shown;
    };
    // Every failure is delivered with the text "no stack", but only -2 shows it. For -4 and -5 the
    // window puts its own text in place of the one it was given.
    for (const Case& c : {Case{-2, "no stack"}, Case{-4, "拨打用户是否注册、是否是好友"}, Case{-5, "呼叫网络超时"}}) {
        Deliver(34, c.code, "no stack");
        EXPECT_EQ(Text("noticeinfo_text"), c.shown) << c.code;
    }
    // One row for each of the three failures, although the number was dialled just once. The
    // duration may be 0 or 1, which leaves room for the clock to pass a second during the test.
    ASSERT_EQ(fake.CallLogs().rows.size(), 3u);
    for (const CallLogInfo& row : fake.CallLogs().rows) EXPECT_LE(row.duration, 1);

    Deliver(34, -6, "busy");
    // Code -6 opens a box instead of using the notice view, and names the number that was dialled,
    // not the notice's "busy".
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"用户 5551234 摘机挂起"}));
    EXPECT_EQ(driver.BoxesShown()[0].caption, "提示");
}

TEST_F(MainFrameNoticesTest, AccountInformationFillsTheRecordAndTheName) {
    Open();
    auto* notice = new Notice(0, "");
    UserInfo user;
    user.uid = "u1";
    user.nickname = "Anna";
    user.keloNumber = "3001";
    user.introduction = "hello";
    notice->users = {user};
    Deliver(21, notice);
    // The name is shown as nickname and number, "Anna(3001)". If the two are equal, as in the
    // second notice, the number appears once without brackets.
    EXPECT_EQ(Text("username"), "Anna(3001)");
    EXPECT_EQ(Text("description"), "hello");
    EXPECT_EQ(veltro::mainenv::LoadOwnUser().keloNumber, "3001");

    user.nickname = "3001";
    // A new object is needed for each delivery, since the first notice has been handed over and
    // released.
    notice = new Notice(0, "");
    notice->users = {user};
    Deliver(21, notice);
    EXPECT_EQ(Text("username"), "3001");
    Deliver(21, 0);  // no user: nothing changes
    EXPECT_EQ(Text("username"), "3001");
}

TEST_F(MainFrameNoticesTest, PromotionsWithAnotherMarkAreOnlyLogged) {
    LogCapture log;
    Open();
    auto* other = new Notice(0, "");
    other->activity.activityId = "a1";
    other->activity.activityMark = "L_10_1";
    Deliver(60, other);
    EXPECT_EQ(log.Count("unsupport activity mark:L_10_1"), 1);
    auto* known = new Notice(0, "");
    known->activity.activityId = "a2";
    known->activity.activityMark = "L_75_3";
    Deliver(60, known);
    // The search text is shorter than above and matches any mark, so a count that stays at 1
    // proves that L_75_3 was accepted.
    EXPECT_EQ(log.Count("unsupport activity mark"), 1);
}

TEST_F(MainFrameNoticesTest, OnlyTheFirstOrderAnswerReminds) {
    Open();
    Deliver(51, 0);  // no service ordered
    EXPECT_EQ(frame->ReminderText(), "视频服务未订购，请先充值订购。");
    // This order expires at the very moment the answer gives as the current time. Coming second,
    // it must not replace the reminder set by the first answer.
    auto* due = new Notice(0, "");
    due->order.serviceId = "s";
    due->order.currentTime = 1700000000000;
    due->order.orderExpireTime = 1700000000000;
    Deliver(51, due);
    EXPECT_EQ(frame->ReminderText(), "视频服务未订购，请先充值订购。");
}

TEST(MainFrameExpiry, DueWithinSevenDaysAcrossMonthAndYearEnds) {
    // Fixes the zone so that calendar days worked out in local time agree with the UTC times that
    // timegm builds below.
    setenv("TZ", "UTC", 1);
    tzset();
    // Takes ordinary dates: tm_year counts from 1900 and tm_mon from 0, hence the two
    // subtractions. Noon on every date keeps the differences to whole days.
    const auto at = [](int y, int m, int d) {
        struct tm t {};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        t.tm_hour = 12;
        return static_cast<int64_t>(timegm(&t));
    };
    struct Case {
        int64_t expiry, now;
        bool due;
    };
    // Comparing days of the month alone would fail here: from 30 May to 2 June is 3 days although
    // 2 is less than 30, and from 29 December to 3 January is 5 days across the year's end. A date
    // already past counts as due.
    const Case cases[] = {
        {at(2026, 5, 28), at(2026, 5, 22), true},   // 6 days ahead
        {at(2026, 5, 30), at(2026, 5, 22), false},  // 8 days ahead
        {at(2026, 6, 2), at(2026, 5, 30), true},    // next month, 3 days ahead
        {at(2027, 1, 3), at(2026, 12, 29), true},   // next year
        {at(2026, 3, 1), at(2026, 5, 22), true},    // already past
        {at(2026, 7, 1), at(2026, 5, 22), false},
    };
    for (const Case& c : cases) EXPECT_EQ(veltro::ExpiryDue(c.expiry, c.now), c.due) << c.expiry;
}

TEST_F(MainFrameNoticesTest, UpdateOfferStartsTheUpdaterWithAddressAndHash) {
    ProgramRecorder recorder(home.Path());
    // The recorder program is placed under the updater's name in the home folder, so starting the
    // updater reports its arguments to the test instead of downloading anything.
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Estran")));
    Open();
    EXPECT_EQ(fake.Helper().script.Count("CheckUpdate"), 1);
    auto offer = [](const std::string& hash) {
        auto* notice = new Notice(0, "");
        notice->update.currentVersion = "1.0.0.0";
        notice->update.newVersion = "1.2.0.0";
        notice->update.downloadPath = "http://127.0.0.1/pkg.exe";
        notice->update.hashCode = hash;
        return notice;
    };
    // Forty characters of valid hex form; the second offer below uses a text that is not.
    const std::string hash(40, 'a');
    driver.QueueBoxAnswer(IDYES);
    Deliver(55, offer(hash));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"发现新版本：1.2.0.0，是否下载更新？"}));
    const auto start = recorder.Next();
    ASSERT_TRUE(start);
    // The updater gets the address first and the hash second, exactly as they stood in the notice.
    EXPECT_EQ(start->argv, (std::vector<std::string>{home.File("Estran"), "http://127.0.0.1/pkg.exe", hash}));
    EXPECT_EQ(g_strPendingUpdateVersion, "1.2.0.0");

    driver.QueueBoxAnswer(IDYES);
    // The user says Yes again, but the malformed hash keeps the updater from starting. The
    // recorder waits 200 ms, because a started program would report with some delay.
    Deliver(55, offer("not-a-hash"));
    EXPECT_FALSE(recorder.Next(200ms));

    // The package is ready: one box, then the version is forgotten.
    frame->PostMessage(veltro::WM_PACKAGE_DOWNLOADED);
    // The first message shows the box and forgets the pending version; this second one finds none
    // and stays silent. Together with the two offers that makes three boxes.
    frame->PostMessage(veltro::WM_PACKAGE_DOWNLOADED);
    veltro::testing::PumpMessages();
    EXPECT_EQ(BoxTexts().back(), "新版本：1.2.0.0，已下载完成，请重启客户端完成安装。");
    EXPECT_EQ(driver.BoxesShown().size(), 3u);
}

TEST_F(MainFrameNoticesTest, NothingNewerIsSilentOnceAfterTheAutomaticCheck) {
    Open();
    auto same = [] {
        auto* notice = new Notice(0, "");
        notice->update.currentVersion = "1.0.0.0";
        notice->update.newVersion = "1.0.0.0";
        return notice;
    };
    // The window checks for an update by itself when it opens, and the first answer is taken as
    // belonging to that check, so "nothing newer" is not shown. The next answer gets its box.
    Deliver(55, same());
    EXPECT_TRUE(driver.BoxesShown().empty());
    Deliver(55, same());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"当前版本已是最新版本"}));
}

TEST_F(MainFrameNoticesTest, ContestedLoginAsksOnceAndNoCancelsAutoLoginAndRestarts) {
    // Auto login starts out as 1 so that the 0 read at the end must have been written by the No
    // answer.
    ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nAutoLogin=1\n"));
    ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Veltro")));
    Open();
    // A second status notice 15 arrives while the first one is being handled: one question and
    // one hang-up only.
    fake.Sip().script.OnCall("HangupCall", [this] { frame->callBackSIPNotice(new Notice(15, "again"), 37); });
    driver.QueueBoxAnswer(IDYES);
    // Called directly instead of through the queue, so the second notice, sent from inside
    // HangupCall, really arrives while this one is still being handled.
    frame->callBackSIPNotice(new Notice(15, "logged in elsewhere"), 37);
    EXPECT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(fake.Sip().script.Count("HangupCall"), 1);
    EXPECT_EQ(fake.Sip().script.Count("ForceJoinVYNStart"), 1);
    // The count of open questions is back at 0, which is what lets the later contest below ask
    // again.
    EXPECT_EQ(g_nForceLoginQuestions, 0);

    driver.QueueBoxAnswer(IDNO);
    Deliver(32, 99, "logged in elsewhere");
    // The default of 9 tells a missing key from a stored 0, so this passes only if the value was
    // really written.
    EXPECT_EQ(lumavo::ini::GetProfileInt(home.File("UserConfig.ini"), "LastestAutoLoginUser", "AutoLogin", 9), 0);
    const auto start = recorder.Next();
    ASSERT_TRUE(start);
    // The restart runs the program from the home folder without any arguments, and the old main
    // window is gone by then.
    EXPECT_EQ(start->argv, (std::vector<std::string>{home.File("Veltro")}));
    EXPECT_EQ(g_pMainFrame, nullptr);
}

}  // namespace
