// The fake business library behaves as the real one where the client relies on it: getters only
// between InitServices and UnInitServices, one notice reference per delivery, notices held back
// until a window registers, scripted results and actions.
#include <gtest/gtest.h>

#include "client/tests/ClientTestSupport.h"
#include "platform/ui/CWindowWnd.h"

namespace {

using namespace lumavo::ui;
using lumavo::ui::HWND;
using veltro::testing::PumpMessages;

// Takes notices as the client's windows do: records the type and code, releases the record.
class NoticeWindow : public CWindowWnd {
public:
    std::vector<std::pair<int, int>> received;

protected:
    const char* GetWindowClassName() const override { return "NoticeWindow"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_SERVICE_NOTICE) {
            auto* notice = reinterpret_cast<Notice*>(lParam);
            received.emplace_back(static_cast<int>(wParam), notice->code);
            // Each delivery brings one reference, and this handler gives it back. The code is read
            // before that, since the record may be gone afterwards.
            notice->Release();
            return 0;
        }
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

class FakeBizTest : public ::testing::Test {
protected:
    // The exports are installed but the services not started, so each test chooses when Init
    // happens.
    FakeBizTest() { bizlib::SetBizExports(fake.Exports()); }
    ~FakeBizTest() override { bizlib::SetBizExports({}); }
    lumavo::fakebiz::FakeBiz fake;
};

TEST_F(FakeBizTest, GettersAnswerOnlyWhileTheServicesRun) {
    EXPECT_EQ(bizlib::GetAccountSvc(), nullptr);
    EXPECT_EQ(bizlib::GetNoticeSvc(), nullptr);
    EXPECT_EQ(bizlib::InitServices(), 0);
    // A repeated start succeeds too, but starts are not counted against stops: the single
    // UnInitServices below ends the services, although InitCount is 2.
    EXPECT_EQ(bizlib::InitServices(), 0);
    EXPECT_EQ(bizlib::GetAccountSvc(), &fake.Account());
    EXPECT_EQ(bizlib::GetNoticeSvc(), &fake.Hub());
    EXPECT_NE(bizlib::GetContactSvc(), nullptr);
    EXPECT_NE(bizlib::GetCallLogSvc(), nullptr);
    EXPECT_EQ(bizlib::GetSIPClientSvc(), &fake.Sip());
    EXPECT_EQ(bizlib::GetHelperSvc(), &fake.Helper());
    EXPECT_EQ(bizlib::GetMessageSvc(), &fake.Messages());
    EXPECT_EQ(bizlib::GetDeviceInfoSvc(), &fake.Devices());
    EXPECT_EQ(bizlib::UnInitServices(), 0);
    EXPECT_EQ(bizlib::GetAccountSvc(), nullptr);
    EXPECT_EQ(fake.InitCount(), 2);
    EXPECT_EQ(fake.UnInitCount(), 1);
}

TEST_F(FakeBizTest, AccountRecordsCallsAndAnswersScriptedResults) {
    fake.Init();
    IAccountService* account = bizlib::GetAccountSvc();
    // An empty user name is refused with -1 but still recorded, which explains the two spaces in
    // "Login  pw" below.
    EXPECT_EQ(account->Login("", "pw", 0, 0), -1);
    EXPECT_EQ(account->Login("1001", "pw", 0, 0), 0);
    // The scripted result replaces the usual 0 for a login that would otherwise succeed, and the
    // action runs during the call.
    fake.Account().script.SetResult("Login", 7);
    int posted = 0;
    fake.Account().script.OnCall("Login", [&] { ++posted; });
    EXPECT_EQ(account->Login("1002", "x", 0, 0), 7);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(fake.Account().script.Calls(),
              (std::vector<std::string>{"Login  pw", "Login 1001 pw", "Login 1002 x"}));
    EXPECT_EQ(fake.Account().script.Count("Login"), 3);
}

TEST_F(FakeBizTest, NoticesAreHeldBackUntilAWindowRegistersAndEachDeliveryIsReleased) {
    fake.Init();
    auto* window = new NoticeWindow();
    window->Create(nullptr, "n", 0, 0);
    lumavo::winmsg::IWindow* queue = window->GetWindowQueue();

    // Nobody is registered yet, so the hub keeps the notice together with its reference.
    fake.Hub().Post(NOTICE_LOGIN_FAILED, -5, "early");
    EXPECT_EQ(fake.Hub().HeldBack(), 1);
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 1);
    // Registering for the type moves the held notice into this window's queue at once; the window
    // handles it only at the pump.
    bizlib::GetNoticeSvc()->RegisterWindow(NOTICE_LOGIN_FAILED, queue);
    bizlib::GetNoticeSvc()->RegisterWindow(NOTICE_LOGIN_SUCCESS, queue);
    bizlib::GetNoticeSvc()->RegisterWindow(NOTICE_LOGIN_SUCCESS, queue);  // listed twice
    EXPECT_EQ(fake.Hub().HeldBack(), 0);
    fake.Hub().Post(NOTICE_LOGIN_SUCCESS, 0);
    fake.Hub().Post(NOTICE_DOWNLOAD_FILE_FAILED, 1);  // nobody listens: held back
    PumpMessages();
    // Pairs of type and code in the order of delivery. The success notice was posted once but
    // arrives twice, once for each time the window is listed.
    EXPECT_EQ(window->received, (std::vector<std::pair<int, int>>{{2, -5}, {1, 0}, {1, 0}}));
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 1);  // the held-back one
    EXPECT_EQ(fake.Hub().Registrations(), 3);

    // Removes one of the two equal entries, not both.
    bizlib::GetNoticeSvc()->UnregisterWindow(NOTICE_LOGIN_SUCCESS, queue);
    EXPECT_EQ(fake.Hub().Registrations(NOTICE_LOGIN_SUCCESS), 1);
    // Stopping the services drops the remaining registrations and releases the notice still held
    // back.
    fake.UnInit();
    EXPECT_EQ(fake.Hub().Registrations(), 0);
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    // GetWindowQueue gave the test a reference of its own, returned here. This window does not
    // delete itself, so the test destroys and then deletes it.
    queue->Release();
    window->DestroyWindow();
    delete window;
}

TEST_F(FakeBizTest, ANoticeQueuedForADestroyedWindowIsReleasedByTheDiscard) {
    fake.Init();
    auto* window = new NoticeWindow();
    window->Create(nullptr, "n", 0, 0);
    lumavo::winmsg::IWindow* queue = window->GetWindowQueue();
    fake.Hub().RegisterWindow(NOTICE_LOGIN_SUCCESS, queue);
    fake.Hub().Post(NOTICE_LOGIN_SUCCESS, 0);
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 1);
    // There was no pump after the post, so the notice is still queued; destroying the window
    // discards the message and must release its reference.
    window->DestroyWindow();
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    // The type is still registered, so the notice is not held back either; it is released at once.
    fake.Hub().Post(NOTICE_LOGIN_SUCCESS, 0);  // a dead window gets nothing
    EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    // The queue can still be named after the window is destroyed, because the test keeps its
    // reference until the next line.
    fake.Hub().UnregisterWindow(NOTICE_LOGIN_SUCCESS, queue);
    queue->Release();
    delete window;
}

}  // namespace
