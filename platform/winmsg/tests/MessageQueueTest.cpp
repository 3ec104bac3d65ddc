/*
 * Checks the queue and its ports together: messages enter through WindowPort::Post, leave through
 * DispatchPending into a recording sink, and the tests compare what was delivered, discarded or
 * refused. A sink holds its own port so that a handler can close it. Each test closes its ports
 * before the queue and sinks go out of scope, since a port refers to both without owning them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowPort.h"

using namespace lumavo::winmsg;

namespace {

constexpr UINT kNotice = 3124;

// A window that records what reaches it; a posted WM_CLOSE closes its port as WM_DESTROY would.
class RecordingSink : public IMessageSink {
public:
    void OnPosted(const Message& message) override {
        posted.push_back(message);
        // Closes the port in the middle of a dispatch, the case in which later messages for it
        // must turn into discards.
        if (message.message == WM_CLOSE && port) port->Close();
    }
    void OnDiscarded(const Message& message) override { discarded.push_back(message); }

    std::shared_ptr<WindowPort> port;
    std::vector<Message> posted;
    std::vector<Message> discarded;
};

// The GUI thread's wake-up, stubbed: the test waits on it instead of an event loop.
class WakeSignal {
public:
    void operator()() {
        std::lock_guard lock(m_mutex);
        // The flag keeps a wake that comes before Wait; several wakes before one Wait count as
        // one.
        m_woken = true;
        m_cv.notify_one();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_woken; });
        m_woken = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
};

TEST(MessageQueue, PostsFromFourThreadsKeepEachThreadsOrder) {
    WakeSignal wake;
    MessageQueue queue([&wake] { wake(); });
    RecordingSink sink;
    sink.port = WindowPort::Open(queue, sink);

    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            // The message number tells the posting thread and wParam the position within it, so
            // the record can be split by thread afterwards.
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(sink.port->Post(WM_USER + t, i, 0));
        });
    }
    // One wake can stand for many posts, so the loop goes by the number delivered. `posted` needs
    // no lock, as it grows only inside DispatchPending on this thread.
    while (sink.posted.size() < size_t{kThreads * kEach}) {
        wake.Wait();
        queue.DispatchPending();
    }
    for (auto& poster : posters) poster.join();

    std::vector<WPARAM> next(kThreads, 0);
    for (const Message& m : sink.posted) {
        const size_t thread = m.message - WM_USER;
        ASSERT_LT(thread, size_t{kThreads});
        // Threads may interleave in any way, but the values of each must run 0, 1, 2 up to 1999
        // without a gap.
        EXPECT_EQ(m.wParam, next[thread]++);
    }
    sink.port->Close();
}

TEST(MessageQueue, ClosedPortDiscardsQueuedMessagesOnceAndRefusesPosts) {
    MessageQueue queue(nullptr);
    RecordingSink a;
    RecordingSink b;
    a.port = WindowPort::Open(queue, a);
    b.port = WindowPort::Open(queue, b);

    ASSERT_TRUE(a.port->Post(WM_CLOSE, 0, 0));
    ASSERT_TRUE(a.port->Post(kNotice, 0, 1));
    ASSERT_TRUE(b.port->Post(kNotice, 0, 2));
    ASSERT_TRUE(a.port->Post(kNotice, 0, 3));
    // Delivering WM_CLOSE closes port `a`, so its messages 1 and 3 are discarded while message 2,
    // queued between them for `b`, is still delivered.
    queue.DispatchPending();

    ASSERT_EQ(a.posted.size(), 1u);  // WM_CLOSE only: nothing after the window ended
    ASSERT_EQ(a.discarded.size(), 2u);
    EXPECT_EQ(a.discarded[0].lParam, 1);
    EXPECT_EQ(a.discarded[1].lParam, 3);
    ASSERT_EQ(b.posted.size(), 1u);
    EXPECT_EQ(b.posted[0].lParam, 2);

    EXPECT_FALSE(a.port->IsAlive());
    EXPECT_FALSE(a.port->Post(kNotice, 0, 4));
    a.port->Close();
    EXPECT_EQ(a.discarded.size(), 2u);
    EXPECT_EQ(queue.Size(), 0u);
    b.port->Close();
}

TEST(MessageQueue, QuitStopsDispatchAndKeepsLaterMessages) {
    int wakes = 0;
    MessageQueue queue([&wakes] { ++wakes; });
    RecordingSink sink;
    sink.port = WindowPort::Open(queue, sink);

    sink.port->Post(WM_USER, 1, 0);
    queue.PostQuit(7);
    sink.port->Post(WM_USER, 2, 0);
    EXPECT_EQ(wakes, 1);  // only the post that found the queue empty wakes the loop

    int code = 0;
    EXPECT_TRUE(queue.DispatchPending(&code));
    EXPECT_EQ(code, 7);
    ASSERT_EQ(sink.posted.size(), 1u);
    // Takes the message left behind WM_QUIT; false shows that the quit itself was used up by the
    // first call.
    EXPECT_FALSE(queue.DispatchPending());
    EXPECT_EQ(sink.posted.size(), 2u);
    sink.port->Close();
}

TEST(MessageQueue, PostsRacingCloseAreEitherDeliveredOrDiscardedOrRefused) {
    MessageQueue queue(nullptr);
    RecordingSink sink;
    sink.port = WindowPort::Open(queue, sink);
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    std::thread poster([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 5000; ++i) {
            if (sink.port->Post(WM_USER, i, 0)) ++accepted;
        }
    });
    go = true;
    queue.DispatchPending();
    sink.port->Close();
    poster.join();
    queue.DispatchPending();
    // A refused post counts on neither side, and an accepted one must show up exactly once.
    EXPECT_EQ(static_cast<int>(sink.posted.size() + sink.discarded.size()), accepted.load());
}

}  // namespace
