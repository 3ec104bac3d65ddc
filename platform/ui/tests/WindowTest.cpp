/*
 * Checks the life of a window from creation through closing to its final message, including what
 * happens to messages still queued when it ends. LogWindow writes selected messages to a log owned
 * by the fixture, runs a hook set by the test, and deletes itself in its final message. Tests
 * therefore allocate it with new, never delete it, and read results from variables outside it.
 * Most messages are posted before a message loop or modal loop starts, so the loop handles them in
 * a known order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <thread>
#include <string>
#include <vector>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiThread.h"
#include "platform/winmsg/Window.h"

using namespace lumavo::ui;

namespace {

using lumavo::ui::HWND;  // not the library-side ::HWND of platform/winmsg/Window.h

// Above WM_USER (1024), so a notice that reached HandleMessage would be logged as "w:3124". Its
// lParam owns a heap string that must be freed exactly once.
constexpr UINT kNotice = 3124;

// A window that logs its messages; its final message deletes it, as the program's windows do.
class LogWindow : public CWindowWnd {
public:
    // The log is held by reference and must outlive the window, which still writes to it in its
    // final message.
    LogWindow(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;
    // Lost when the window deletes itself, so a test has to copy it out before then.
    int discardedNotices = 0;
    // Points outside the window so that the count survives it; null when a test does not count.
    int* finalCount = nullptr;

protected:
    const char* GetWindowClassName() const override { return "LogWindow"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CLOSE || uMsg == WM_DESTROY || uMsg == WM_SYSCOMMAND || uMsg >= WM_USER) {
            m_log.push_back(m_name + ":" + std::to_string(uMsg));
        }
        // Runs after logging, so messages the hook sends are logged behind the one being handled.
        if (onMessage) onMessage(uMsg, wParam, lParam);
        // Uses the object even if the hook has just closed the window, which works only because
        // the final message waits for running handlers.
        return DefWindowProc(uMsg, wParam, lParam);
    }
    void OnDiscardMessage(UINT uMsg, WPARAM, LPARAM lParam) override {
        // Only a notice carries a pointer in lParam; deleting it for another message would free an
        // arbitrary value.
        if (uMsg == kNotice) {
            delete reinterpret_cast<std::string*>(lParam);  // the notice the post carried
            ++discardedNotices;
        }
    }
    void OnFinalMessage(HWND) override {
        m_log.push_back(m_name + ":final");
        if (finalCount) ++*finalCount;
        // Has to come last, since no member may be touched afterwards.
        delete this;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class WindowTest : public ::testing::Test {
protected:
    // The quit state belongs to the UiThread instance the tests share, so it is cleared before the
    // next one runs a loop.
    void TearDown() override { UiThread::Instance().ResetQuit(); }
    std::vector<std::string> log;
};

TEST_F(WindowTest, WindowManagerCloseRunsTheCloseSequenceOnce) {
    auto* window = new LogWindow(log, "w");
    const HWND hwnd = window->Create(nullptr, "test", 0, 0, 0, 0, 200, 100);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(FindWindowInProcess("LogWindow"), hwnd);
    window->ShowWindow();
    // Fetched now because the first close deletes `window`; after that only the widget and the
    // handle value are used.
    QWidget* widget = window->Widget();
    widget->close();
    widget->close();  // a second request finds the window ended
    // 274 is WM_SYSCOMMAND, 16 WM_CLOSE and 2 WM_DESTROY.
    const std::vector<std::string> expected = {"w:274", "w:16", "w:2", "w:final"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(FindWindowInProcess("LogWindow"));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER));
}

TEST_F(WindowTest, QueuedNoticesOfADestroyedWindowAreDiscardedOnce) {
    auto* window = new LogWindow(log, "w");
    int finals = 0;
    window->finalCount = &finals;
    int discarded = 0;
    const HWND hwnd = window->Create(nullptr, "test", 0, 0);
    // Queued ahead of the notices, so both are still waiting when the window is destroyed.
    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE));
    ASSERT_TRUE(PostMessage(hwnd, kNotice, 0, reinterpret_cast<LPARAM>(new std::string("a"))));
    ASSERT_TRUE(PostMessage(hwnd, kNotice, 0, reinterpret_cast<LPARAM>(new std::string("b"))));
    // The notices are released before WM_DESTROY reaches the window.
    window->onMessage = [&, window](UINT uMsg, WPARAM, LPARAM) {
        // WM_DESTROY is the last chance to read the counter from the window.
        if (uMsg == WM_DESTROY) discarded = window->discardedNotices;
    };
    // Posted before the loop starts, yet the messages already queued are handled before the loop
    // returns 0.
    PostQuitMessage(0);
    EXPECT_EQ(UiThread::Instance().MessageLoop(), 0);
    EXPECT_EQ(discarded, 2);
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"w:16", "w:2", "w:final"}));
}

// Global because ReleaseNotice is a plain function and cannot capture a counter.
int g_releasedNotices = 0;
void ReleaseNotice(uint32_t msg, uintptr_t, intptr_t lParam) {
    if (msg == kNotice) {
        delete reinterpret_cast<std::string*>(lParam);
        ++g_releasedNotices;
    }
}

TEST_F(WindowTest, LibrariesPostThroughTheWindowQueueInterface) {
    auto* window = new LogWindow(log, "w");
    window->Create(nullptr, "w", 0, 0);
    lumavo::winmsg::IWindow* handle = window->GetWindowQueue();
    ASSERT_NE(handle, nullptr);
    g_releasedNotices = 0;
    // Posts from a second thread and is joined before the loop starts, so all three messages are
    // queued in this order. WM_CLOSE ends the window before the notice is reached, and the
    // function passed with the post then frees the string.
    std::thread library([handle] {
        EXPECT_TRUE(handle->Post(WM_USER + 1, 0, 0, nullptr));
        EXPECT_TRUE(handle->Post(WM_CLOSE, 0, 0, nullptr));
        EXPECT_TRUE(handle->Post(kNotice, 0, reinterpret_cast<LPARAM>(new std::string("n")), ReleaseNotice));
    });
    library.join();
    EXPECT_TRUE(handle->IsAlive());
    PostQuitMessage(0);
    UiThread::Instance().MessageLoop();
    EXPECT_FALSE(handle->IsAlive());
    EXPECT_EQ(g_releasedNotices, 1);
    // The zero lParam leaves nothing to free, whether or not a refused post calls the release
    // function.
    EXPECT_FALSE(handle->Post(kNotice, 0, 0, ReleaseNotice));
    EXPECT_EQ(log, (std::vector<std::string>{"w:1025", "w:16", "w:2", "w:final"}));
    // The queue handle outlives the window and must be given back separately.
    handle->Release();
}

TEST_F(WindowTest, ThreeNestedModalWindows) {
    // WM_QUIT in the innermost loop ends all three and then the message loop.
    auto* owner = new LogWindow(log, "owner");
    const HWND ownerHwnd = owner->Create(nullptr, "owner", 0, 0, 0, 0, 300, 200);
    std::vector<std::string> order;
    auto* a = new LogWindow(log, "a");
    auto* b = new LogWindow(log, "b");
    auto* c = new LogWindow(log, "c");
    a->Create(ownerHwnd, "a", 0, 0, 0, 0, 100, 100);
    b->Create(a->GetHWND(), "b", 0, 0, 0, 0, 100, 100);
    c->Create(b->GetHWND(), "c", 0, 0, 0, 0, 100, 100);
    // The messages posted below unfold from the outside in: the loop of `a` delivers WM_USER to
    // `a`, which opens `b`; that loop delivers WM_USER to `b`, which opens `c`; the innermost loop
    // delivers the quit request.
    a->onMessage = [&](UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER) {
            order.push_back("b modal");
            b->ShowModal();
            order.push_back("b returned");
        }
    };
    b->onMessage = [&](UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER) {
            // Showing `b` modally disables its owner `a`, while `b` stays enabled until `c` is
            // shown.
            EXPECT_FALSE(IsWindowEnabled(a->GetHWND()));
            EXPECT_TRUE(IsWindowEnabled(b->GetHWND()));
            order.push_back("c modal");
            c->ShowModal();
            order.push_back("c returned");
        }
    };
    c->onMessage = [&](UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER + 1) PostQuitMessage(3);  // handled inside the innermost loop
    };
    a->PostMessage(WM_USER);
    b->PostMessage(WM_USER);
    c->PostMessage(WM_USER + 1);
    order.push_back("a modal");
    a->ShowModal();
    order.push_back("a returned");
    // The code 3 passes through three modal loops and is still there for the outer loop to return.
    EXPECT_EQ(UiThread::Instance().MessageLoop(), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"a modal", "b modal", "c modal", "c returned",
                                               "b returned", "a returned"}));
    EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
    // Innermost first, so a pointer is still valid when its turn comes, even if ending an owner
    // also ends the windows it owns.
    for (CWindowWnd* w : {static_cast<CWindowWnd*>(c), static_cast<CWindowWnd*>(b),
                          static_cast<CWindowWnd*>(a), static_cast<CWindowWnd*>(owner)}) {
        w->DestroyWindow();
    }
}

TEST_F(WindowTest, ModalWindowDestroyedFromOutsideReturnsItsCode) {
    auto* owner = new LogWindow(log, "owner");
    owner->Create(nullptr, "owner", 0, 0);
    auto* dialog = new LogWindow(log, "dialog");
    dialog->Create(owner->GetHWND(), "dialog", 0, 0);
    owner->onMessage = [&](UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER) dialog->Close(IDCANCEL);  // the owner ends the dialog
    };
    // Posted so that it is delivered inside the dialog's modal loop; sent directly, it would close
    // the dialog before ShowModal had begun.
    owner->PostMessage(WM_USER);
    EXPECT_EQ(dialog->ShowModal(), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
    owner->DestroyWindow();
    EXPECT_EQ(log.back(), "owner:final");
}

TEST_F(WindowTest, FinalMessageWaitsForHandlersOnTheStack) {
    auto* window = new LogWindow(log, "w");
    window->Create(nullptr, "w", 0, 0);
    window->onMessage = [&, window](UINT uMsg, WPARAM, LPARAM) {
        if (uMsg == WM_USER) {
            // Sending runs WM_CLOSE and WM_DESTROY inside the WM_USER handler. If the final
            // message ran here too, it would delete the hook that is still executing.
            window->SendMessage(WM_CLOSE);
            log.push_back("handler still running");
        }
    };
    window->SendMessage(WM_USER);
    EXPECT_EQ(log, (std::vector<std::string>{"w:1024", "w:16", "w:2", "handler still running",
                                             "w:final"}));
}

}  // namespace
