#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "biz/Services/NoticeService.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "platform/winmsg/MessageWindow.h"

namespace {

using lumavo::winmsg::MessageWindow;
using lumavo::winmsg::WindowMessage;

// Records each notice it gets and releases its reference.
class RecordingReceiver final : public INoticeReceiver {
public:
    void OnNotice(int type, Notice* notice) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            got.emplace_back(type, notice->code);
        }
        changed.notify_all();
        notice->Release();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return got.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> got;
};

// Takes every queued message of a window; answers the notice codes and releases the records.
std::vector<int> Drain(MessageWindow* window) {
    std::vector<int> codes;
    WindowMessage m;
    while (window->Get(m, std::chrono::milliseconds(0))) {
        EXPECT_EQ(m.msg, WM_SERVICE_NOTICE);
        auto* notice = reinterpret_cast<Notice*>(m.lParam);
        codes.push_back(notice->code);
        notice->Release();
    }
    return codes;
}

// A record with a watcher reference so that its count can be read; Done drops the watcher.
struct Watched {
    explicit Watched(int code) : notice(new Notice(code, "t")) { notice->AddRef(); }
    NoticeHandle Post() { return NoticeHandle(notice); }  // the poster's reference
    int Count() const { return notice->RefCount(); }
    void Done() { notice->Release(); }
    Notice* notice;
};

TEST(NoticeHub, DeliveryTable) {
    NoticeService hub;
    MessageWindow* window = MessageWindow::Create();
    MessageWindow* second = MessageWindow::Create();
    RecordingReceiver receiver;

    // A notice nobody registered for waits; the first window to register gets it once.
    Watched a(1);
    {
        NoticeHandle h = a.Post();
        EXPECT_EQ(hub.Deliver(57, h), 0);
    }  // the task's drop: the pending copy keeps it
    EXPECT_EQ(a.Count(), 2);
    hub.RegisterWindow(57, window);
    EXPECT_EQ(a.Count(), 2);  // watcher + the window's message
    EXPECT_EQ(Drain(window), std::vector<int>{1});
    EXPECT_EQ(a.Count(), 1);
    hub.RegisterWindow(57, second);
    EXPECT_TRUE(Drain(second).empty());  // later registrations get none
    a.Done();

    // Two pending notices reach a receiver in posting order before RegisterReceiver returns.
    hub.Deliver(44, NoticeHandle(new Notice(10, "")));
    hub.Deliver(44, NoticeHandle(new Notice(11, "")));
    hub.RegisterReceiver(44, &receiver);
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].second, 10);
    EXPECT_EQ(receiver.got[1].second, 11);

    // Two windows and one receiver: four holders during the delivery.
    hub.RegisterReceiver(57, &receiver);
    Watched b(2);
    {
        NoticeHandle h = b.Post();
        EXPECT_EQ(hub.Deliver(57, h), 3);
        EXPECT_EQ(b.Count(), 4);  // watcher, task, two windows (the receiver already released)
    }
    EXPECT_EQ(Drain(window), std::vector<int>{2});
    EXPECT_EQ(Drain(second), std::vector<int>{2});
    EXPECT_EQ(b.Count(), 1);
    b.Done();

    // A window registered twice gets each notice twice; unregistering once removes one entry.
    hub.RegisterWindow(30, window);
    hub.RegisterWindow(30, window);
    hub.Deliver(30, NoticeHandle(new Notice(3, "")));
    EXPECT_EQ(Drain(window), (std::vector<int>{3, 3}));
    hub.UnregisterWindow(30, window);
    hub.Deliver(30, NoticeHandle(new Notice(4, "")));
    EXPECT_EQ(Drain(window), std::vector<int>{4});
    hub.UnregisterWindow(30, window);
    hub.UnregisterWindow(30, window);  // not registered: nothing
    Watched c(5);
    EXPECT_EQ(hub.Deliver(30, c.Post()), 0);  // held again
    EXPECT_EQ(c.Count(), 2);
    c.Done();

    // Unregistered receivers get nothing more.
    hub.UnregisterReceiver(57, &receiver);
    size_t before = receiver.got.size();
    hub.Deliver(57, NoticeHandle(new Notice(6, "")));
    EXPECT_EQ(receiver.got.size(), before);
    Drain(window);
    Drain(second);

    window->Release();
    second->Release();
}

TEST(NoticeHub, DestroyedWindowsCountAsDeliveredAndQueuedNoticesAreReleased) {
    NoticeService hub;
    MessageWindow* window = MessageWindow::Create();
    hub.RegisterWindow(31, window);
    Watched queued(1);
    hub.Deliver(31, queued.Post());
    EXPECT_EQ(queued.Count(), 2);  // watcher + queued message
    window->Destroy();             // the queued message is discarded: its reference goes
    EXPECT_EQ(queued.Count(), 1);
    queued.Done();

    Watched late(2);
    EXPECT_EQ(hub.Deliver(31, late.Post()), 1);  // counted, not posted, not held
    EXPECT_EQ(late.Count(), 1);
    late.Done();

    // A dead window registering for a type does not take its pending notices.
    Watched pending(3);
    hub.Deliver(32, pending.Post());
    hub.RegisterWindow(32, window);
    EXPECT_EQ(pending.Count(), 2);
    MessageWindow* live = MessageWindow::Create();
    hub.UnregisterWindow(32, window);
    hub.RegisterWindow(32, live);
    EXPECT_EQ(Drain(live), std::vector<int>{3});
    EXPECT_EQ(pending.Count(), 1);
    pending.Done();
    window->Release();  // the hub still holds one reference for type 31
    live->Release();
}

// Re-posts every notice 58 it receives as 57, passing its reference on.
class RepostingReceiver final : public INoticeReceiver {
public:
    void OnNotice(int type, Notice* notice) override {
        if (type == NOTICE_PRESENCE_DATA) {
            GetNoticeSvc()->PostNotice(NOTICE_PRESENCE_LIST, notice);
        } else {
            notice->Release();
        }
    }
};

TEST(NoticeHub, PostedNoticesReachReceiversOnTheWorkersAndMayBeRepostedFromOnNotice) {
    biztest::UseFreshHome("notice_post");
    ASSERT_EQ(InitServices(), 0);
    INoticeService* hub = GetNoticeSvc();
    RepostingReceiver reposter;
    RecordingReceiver receiver;
    hub->RegisterReceiver(NOTICE_PRESENCE_DATA, &reposter);
    hub->RegisterReceiver(NOTICE_PRESENCE_LIST, &receiver);
    hub->PostNotice(NOTICE_PRESENCE_DATA, new Notice(58, ""));

    // One record posted as 1 and as 21 (a second reference first) is destroyed once.
    auto* login = new Notice(0, "");
    login->AddRef();
    hub->RegisterReceiver(NOTICE_LOGIN_SUCCESS, &receiver);
    hub->RegisterReceiver(NOTICE_GET_ACCOUNT_SUCCESS, &receiver);
    hub->PostNotice(NOTICE_LOGIN_SUCCESS, login);
    hub->PostNotice(NOTICE_GET_ACCOUNT_SUCCESS, login);
    hub->PostNotice(0, nullptr);  // ignored
    // 57 comes twice: from this re-poster and from the contact service, also registered for 58.
    ASSERT_TRUE(receiver.WaitFor(4));
    UnInitServices();
    std::vector<int> types;
    for (auto& [type, code] : receiver.got) types.push_back(type);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{1, 21, 57, 57}));

    // Without services a post has no hub: nothing leaks (checked by ASan).
    NoticeService orphan;
    orphan.PostNotice(1, new Notice(0, ""));
}

TEST(NoticeHub, RandomStepsKeepEveryReferenceBalanced) {
    auto hub = std::make_unique<NoticeService>();
    std::mt19937 random(24);
    std::vector<MessageWindow*> windows;
    for (int i = 0; i < 3; ++i) windows.push_back(MessageWindow::Create());
    RecordingReceiver receivers[2];
    std::vector<Watched> watched;
    for (int step = 0; step < 1000; ++step) {
        int type = static_cast<int>(random() % 3) + 1;
        MessageWindow* window = windows[random() % windows.size()];
        INoticeReceiver* receiver = &receivers[random() % 2];
        switch (random() % 8) {
            case 0: hub->RegisterWindow(type, window); break;
            case 1: hub->UnregisterWindow(type, window); break;
            case 2: hub->RegisterReceiver(type, receiver); break;
            case 3: hub->UnregisterReceiver(type, receiver); break;
            case 4: Drain(window); break;
            case 5:
                if (random() % 10 == 0) {
                    window->Destroy();
                    windows.erase(std::find(windows.begin(), windows.end(), window));
                    window->Release();  // the hub keeps its own references
                    windows.push_back(MessageWindow::Create());
                }
                break;
            default: {
                watched.emplace_back(step);
                hub->Deliver(type, watched.back().Post());
                break;
            }
        }
    }
    for (MessageWindow* window : windows) {
        Drain(window);
        window->Release();
    }
    // Once the hub is gone, every record is back to its watcher's reference alone.
    hub.reset();
    for (Watched& w : watched) {
        EXPECT_EQ(w.Count(), 1);
        w.Done();
    }
}

}  // namespace
