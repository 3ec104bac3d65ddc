/*
 * Drives the video call window on the fake services and checks what it shows and which SIP and
 * device calls it makes. The fixture creates the window hidden; tests then post notices through
 * the fake hub or click controls by name, and read the result back through the driver. Notices
 * reach the window as queued messages, so each post is followed by a pump before anything is
 * checked. The clock runs on the driver's time, which makes hours testable at once. The video
 * tests also record sink registrations, and for that the recorder has to exist before the window
 * does.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "client/call/CallClock.h"
#include "client/call/VideoDialog.h"
#include "client/user/BeanUserInfo.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/video/SinkRegistrar.h"

namespace veltro {
namespace {

using testing::PumpMessages;

constexpr const char* kCallClass = "UIVideoFrame";

// A call window created hidden, as the main window does, on the fake services.
class CallWindowTest : public testing::ClientWindowTest {
protected:
    CallWindowTest() {
        // The lambda reads lastNumber when it is called, not when the window is made. Default
        // member values are set before this body runs, so the number is already there.
        window = new CVideoDialog({"13800000001", "pw-1", [this] { return lastNumber; }});
        EXPECT_TRUE(window->CreateHidden());
    }
    ~CallWindowTest() override {
        // The window deletes itself when destroyed, so a test that destroys it must set the
        // pointer to null, or handle() would use a deleted object. The pump then handles what is
        // left while the fake library is still installed.
        if (window && IsWindow(handle())) window->DestroyWindow();
        PumpMessages();
    }
    HWND handle() const { return window->GetHWND(); }
    void Notice(int type, int code, const std::string& text = "") {
        fake.Hub().Post(type, code, text);
        PumpMessages();
    }
    std::string Text(const char* name) const { return driver.Read(kCallClass, name)->text; }
    bool Visible(const char* name) const { return driver.Read(kCallClass, name)->visible; }
    bool Shown() const { return window->Widget()->isVisible(); }
    // Joins the names of the visible views, so comparing with one name also proves the other two
    // hidden: two views at once would give "calling_viewincoming_view", and none an empty string.
    std::string View() const {
        std::string views;
        for (const char* name : {"calling_view", "incoming_view", "talking_view"}) {
            if (Visible(name)) views += name;
        }
        return views;
    }

    std::vector<std::string> SipCalls() { return fake.Sip().script.Calls(); }
    std::vector<std::string> VolumeWrites() {
        std::vector<std::string> writes;
        for (const std::string& call : fake.Devices().script.Calls()) {
            // A prefix test: rfind from position 0 matches only at the start, so volume reads are
            // left out.
            if (call.rfind("Set", 0) == 0) writes.push_back(call);
        }
        return writes;
    }

    std::string lastNumber = "13900000002";
    CVideoDialog* window = nullptr;
};

TEST_F(CallWindowTest, StartsTheSipClientHiddenWithTheVideoAreaTwice) {
    EXPECT_FALSE(Shown());
    // Compares the whole list, so any further SIP call during creation would fail here too.
    ASSERT_EQ(SipCalls(), std::vector<std::string>{"Start 13800000001 pw-1"});
    EXPECT_NE(window->VideoArea()->GetNativeHandle(), 0u);
    EXPECT_EQ(fake.Hub().Registrations(), 10);
    EXPECT_FALSE(window->VideoArea()->IsVisible());
    EXPECT_EQ(View(), "calling_view");
}

TEST_F(CallWindowTest, TheUserRecordGivesTheAccountAndTheLastNumber) {
    ASSERT_NE(g_pUserInfo, nullptr);
    g_pUserInfo->userName = "13811112222";
    g_pUserInfo->password = "pw-2";
    g_pUserInfo->lastCallNum = "13933334444";
    const CallWindowUser user = CallWindowUserOfRecord();
    EXPECT_EQ(user.name, "13811112222");
    EXPECT_EQ(user.password, "pw-2");
    // The number changes after the user was taken from the record, and the function must return
    // the new one: it looks the number up at each call.
    g_pUserInfo->lastCallNum = "13955556666";
    EXPECT_EQ(user.lastCallNumber(), "13955556666");
}

TEST_F(CallWindowTest, NoticesSwitchTheViews) {
    window->ShowForCall();
    Notice(NOTICE_MAKE_CALL_RESULT, 0);
    EXPECT_EQ(View(), "calling_view");
    // The number in this text comes from the user's lastCallNumber function, since the notice
    // carries none.
    EXPECT_EQ(Text("contacting_text"), "正在等待 13900000002 接受邀请");

    Notice(NOTICE_CALL_INCOMING, 0, "13700000003");
    EXPECT_EQ(View(), "incoming_view");
    EXPECT_EQ(Text("incoming_text"), "13700000003 请求与您视频通话");
    Notice(NOTICE_MAKE_CALL_RESULT, 7);  // a failed call changes nothing
    EXPECT_EQ(View(), "incoming_view");

    // An outgoing call that connects shows the video too.
    Notice(NOTICE_CALL_CONNECTED, 0, "13700000003");
    EXPECT_EQ(View(), "talking_view");
    EXPECT_EQ(Text("talking_text"), "与 13700000003 正在视频通话");
    EXPECT_TRUE(window->VideoArea()->IsVisible());

    Notice(NOTICE_CALL_DISCONNECTED, 0);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Text("talkingtime_text"), "00:00");
    // Each delivered notice holds a reference that the window must release; a count above 0 here
    // would mean a handler kept one.
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
}

// The stack's sink registry as the call window meets it: every registration recorded.
class RecordedSinks {
public:
    // Returns a copy made under the lock, so the caller can go through it while other threads
    // register.
    static std::vector<std::pair<int, sipstack::IVideoSink*>> Calls() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Log();
    }
    static int Register(int handle, sipstack::IVideoSink* sink) {
        std::lock_guard<std::mutex> lock(Mutex());
        // A null sink is recorded as well; that is how letting go of a handle appears in the log.
        Log().emplace_back(handle, sink);
        return 0;
    }

protected:
    RecordedSinks() {
        std::lock_guard<std::mutex> lock(Mutex());
        // The log is static and outlives each test, so it is emptied before the registrar is set.
        Log().clear();
        lumavo::video::SetSinkRegistrar(&RecordedSinks::Register);
    }
    ~RecordedSinks() { lumavo::video::SetSinkRegistrar(nullptr); }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::pair<int, sipstack::IVideoSink*>>& Log() {
        static std::vector<std::pair<int, sipstack::IVideoSink*>> log;
        return log;
    }
};

// The order of the bases matters. RecordedSinks is built first, so it is in place when
// CallWindowTest creates the window, and destroyed last, so it still records what the window does
// on its way out.
class CallWindowVideoTest : protected RecordedSinks, public CallWindowTest {};

TEST_F(CallWindowVideoTest, TheAreaShowsThePicturesOfItsHandleUntilTheCallEndsAndLetsGoBeforeItIsDestroyed) {
    const int handle = static_cast<int>(window->VideoArea()->GetNativeHandle());
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, handle);
    ASSERT_NE(calls[0].second, nullptr);
    // The stack draws for the handles it is started with: those must be the sink's.
    EXPECT_EQ(fake.Sip().startHandles,
              (std::vector<std::pair<int, int>>{{calls[0].first, calls[0].first}}));

    window->ShowForCall();
    Notice(NOTICE_CALL_CONNECTED, 0, "13700000003");
    // One and a half bytes a pixel, as in planar 4:2:0 video: 64 * 48 * 3 / 2 = 4608 bytes.
    const std::vector<uint8_t> grey(64 * 48 * 3 / 2, 200);
    // The frame arrives on a thread other than the window's, as media does. The join keeps the
    // buffer alive for the whole call, and the pump after it lets the window's thread take the
    // picture.
    std::thread media([&] { calls[0].second->OnFrame(grey.data(), 64, 48); });
    media.join();
    PumpMessages();
    EXPECT_TRUE(window->VideoArea()->ShowsPicture());

    Notice(NOTICE_CALL_DISCONNECTED, 0);
    EXPECT_FALSE(window->VideoArea()->ShowsPicture()) << "the next call would start with this picture";

    window->DestroyWindow();  // the window deletes itself
    // Keeps the fixture's destructor away from the deleted window.
    window = nullptr;
    PumpMessages();
    calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The second and last registration names the same handle with no sink, so the stack holds no
    // pointer to the destroyed area.
    EXPECT_EQ(calls[1], (std::pair<int, sipstack::IVideoSink*>{handle, nullptr}));
}

TEST_F(CallWindowTest, AcceptAnswersAndShowsTheVideoArea) {
    window->ShowForCall();
    Notice(NOTICE_CALL_INCOMING, 0, "13700000003");
    ASSERT_TRUE(driver.Click(kCallClass, "accept_btn"));
    EXPECT_EQ(SipCalls().back(), "AnswerCall");
    // The view changes on the click itself; no connect notice has been posted yet.
    EXPECT_EQ(View(), "talking_view");
    EXPECT_TRUE(window->VideoArea()->IsVisible());
    EXPECT_EQ(window->ClockCount(), 0);  // the clock waits for notice 30
}

TEST_F(CallWindowTest, TheClockCountsHoursAndKeepsItsCountOnASecondConnect) {
    window->ShowForCall();
    Notice(NOTICE_CALL_CONNECTED, 0, "13700000003");
    // A tick shows the count and then raises it, so the first tick gives 00:00 and the second
    // 00:01, leaving the count at 2.
    driver.Advance(1000);
    EXPECT_EQ(Text("talkingtime_text"), "00:00");
    driver.Advance(1000);
    EXPECT_EQ(Text("talkingtime_text"), "00:01");
    Notice(NOTICE_CALL_CONNECTED, 0, "13700000003");  // replaces the timer, keeps the count
    // 3598 ticks show 2 up to 3599, and the last reads 59:59. Had the second connect reset the
    // count, this would read 59:57.
    driver.Advance(3598 * 1000);
    EXPECT_EQ(Text("talkingtime_text"), "59:59");
    driver.Advance(1000);
    EXPECT_EQ(Text("talkingtime_text"), "01:00:00");

    // Full screen hides the clock; it counts on and is right at the next tick after leaving.
    ASSERT_TRUE(driver.Click(kCallClass, "full_screen_btn"));
    // These five ticks use up the counts 3601 to 3605 without touching the text, so the first tick
    // after leaving shows 3606, which is 01:00:06.
    driver.Advance(5000);
    EXPECT_EQ(Text("talkingtime_text"), "01:00:00");
    SendMessage(handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    driver.Advance(1000);
    EXPECT_EQ(Text("talkingtime_text"), "01:00:06");

    ASSERT_TRUE(driver.Click(kCallClass, "endtalk_btn"));
    EXPECT_EQ(SipCalls().back(), "HangupCall");
    EXPECT_EQ(Text("talkingtime_text"), kCallClockResetText);
    EXPECT_EQ(window->ClockCount(), 0);
    EXPECT_FALSE(Shown());
    // With the timer gone, later time must not bring the text back to life.
    driver.Advance(5000);
    EXPECT_EQ(Text("talkingtime_text"), kCallClockResetText);
}

TEST_F(CallWindowTest, CloseAsksOnlyDuringACall) {
    struct Case {
        int state;
        int answer;
        std::string question;  // empty: no box
        bool hangup;
        bool shown;
    };
    // States 0 and 4 hide the window without asking, and state 5 neither asks nor hides. States 1
    // to 3 ask; OK hangs up, Cancel does not, and in both cases the click leaves the window shown.
    const std::vector<Case> cases = {
        {0, 0, "", false, false},
        {4, 0, "", false, false},
        {1, IDOK, "您正在拨打号码，您确定退出么？", true, true},
        {2, IDCANCEL, "您当前有电话呼入，您确定退出么？", false, true},
        {3, IDOK, "您当前正在通话中，您确定退出么", true, true},
        {5, 0, "", false, true},
    };
    for (const Case& c : cases) {
        // Some rows hide the window, so it is shown again for each one. The calls are cleared, but
        // the boxes add up, so their number is taken before the click.
        window->ShowForCall();
        fake.Sip().script.ClearCalls();
        fake.Sip().callState = c.state;
        const size_t boxes = driver.BoxesShown().size();
        // An answer is queued only where a box is due; an unused one would be left for a later
        // row.
        if (!c.question.empty()) driver.QueueBoxAnswer(c.answer);
        ASSERT_TRUE(driver.Click(kCallClass, "closebtn"));
        PumpMessages();
        if (c.question.empty()) {
            EXPECT_EQ(driver.BoxesShown().size(), boxes) << c.state;
        } else {
            ASSERT_EQ(driver.BoxesShown().size(), boxes + 1) << c.state;
            EXPECT_EQ(driver.BoxesShown().back().text, c.question);
            EXPECT_EQ(driver.BoxesShown().back().caption, "提示");
        }
        EXPECT_EQ(fake.Sip().script.Count("HangupCall"), c.hangup ? 1 : 0) << c.state;
        EXPECT_EQ(Shown(), c.shown) << c.state;
    }
}

TEST_F(CallWindowTest, TheSystemCloseCommandKeepsTheWindow) {
    window->ShowForCall();
    // The command hides the window instead of destroying it, so the same object can serve the next
    // call.
    SendMessage(handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindow(handle()));
    EXPECT_FALSE(Shown());
    window->ShowForCall();
    EXPECT_TRUE(Shown());
}

TEST_F(CallWindowTest, FullScreenFollowsTheDesktopAndReturnsToTheFixedSizes) {
    window->ShowForCall();
    Notice(NOTICE_CALL_CONNECTED, 0, "13700000003");
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(driver.Click(kCallClass, "full_screen_btn"));
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_EQ(window->Widget()->geometry(), QRect(0, 0, desktop.width(), desktop.height()));
    // The video starts 30 below the top and takes the rest: a 1920 x 1080 desktop gives it 1920 x
    // 1050.
    EXPECT_EQ(window->VideoArea()->geometry(), QRect(0, 30, desktop.width(), desktop.height() - 30));
    for (const char* name : {"minbtn", "closebtn", "talkingtime_text", "netstatus_btn"}) {
        EXPECT_FALSE(Visible(name)) << name;
    }
    EXPECT_EQ(SendMessage(handle(), WM_NCHITTEST, 0, 0), 0);  // no caption drag in full screen

    SendMessage(handle(), WM_LBUTTONDBLCLK, 0, 0);  // a double-click leaves it
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_EQ(window->Widget()->size(), QSize(640, 550));
    // In the fixed size the 480 high video leaves 30 above it and 40 below: 30 + 480 + 40 = 550.
    EXPECT_EQ(window->VideoArea()->geometry(), QRect(0, 30, 640, 480));
    for (const char* name : {"minbtn", "closebtn", "talkingtime_text", "netstatus_btn"}) {
        EXPECT_TRUE(Visible(name)) << name;
    }
}

TEST_F(CallWindowTest, MuteButtonsReadTheDeviceFirst) {
    // Any volume above zero counts as on, so the first click writes 0. The second writes the full
    // 65535, not the earlier 0x8000.
    fake.Devices().speaker = 0x8000;
    ASSERT_TRUE(driver.Click(kCallClass, "speaker_btn"));
    ASSERT_TRUE(driver.Click(kCallClass, "speaker_btn"));
    ASSERT_TRUE(driver.Click(kCallClass, "voice_btn"));
    // Without a mixer the click writes nothing, hence three writes for four clicks.
    fake.Devices().hasMixer = false;
    ASSERT_TRUE(driver.Click(kCallClass, "voice_btn"));
    EXPECT_EQ(VolumeWrites(), (std::vector<std::string>{"SetSpeakerVolume 0", "SetSpeakerVolume 65535",
                                                        "SetMicrophoneVolume 0"}));
}

TEST(CallClock, FormatsMinutesThenHours) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3599, "59:59"}, {3600, "01:00:00"}, {86399, "23:59:59"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatCallClock(seconds), text) << seconds;
}

}  // namespace
}  // namespace veltro
