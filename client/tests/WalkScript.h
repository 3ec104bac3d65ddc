// A user's walk through the windows, written as a coroutine on the GUI thread. Every co_await
// hands the thread back to the event loop running at that moment; the walk goes on from a timer
// in whichever loop is innermost then. So a click that opens a modal window or a message box runs
// that window's loop, and the next steps act inside it, as a user at the screen would.
//
//   WalkStep Steps(Fixture& f) { co_await ClickOn(f.user, button); ... }
//   EXPECT_TRUE(RunWalk(Steps(*this), [this] { CloseEverything(); }));
//
// Steps report failures with EXPECT_/ADD_FAILURE (gtest's ASSERT_ cannot return from a coroutine);
// CO_ASSERT stops the walk at a failed check.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QPoint>

class QWidget;

namespace veltro::testing {

class XUser;

class WalkStep {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        std::coroutine_handle<> continuation;  // the step that awaits this one
        bool done = false;

        WalkStep get_return_object() { return WalkStep(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle self) noexcept {
                self.promise().done = true;
                const std::coroutine_handle<> next = self.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    WalkStep(WalkStep&& other) noexcept : m_handle(other.m_handle) { other.m_handle = {}; }
    WalkStep(const WalkStep&) = delete;
    WalkStep& operator=(const WalkStep&) = delete;
    WalkStep& operator=(WalkStep&&) = delete;
    ~WalkStep();

    bool Done() const { return !m_handle || m_handle.promise().done; }
    void Start() { m_handle.resume(); }

    // Awaiting a step runs it to its end before the awaiting one goes on.
    bool await_ready() const noexcept { return Done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        m_handle.promise().continuation = caller;
        return m_handle;
    }
    void await_resume() noexcept {}

private:
    explicit WalkStep(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

// Suspends the walk until `done` holds (true) or `timeoutMs` passed (false).
class Until {
public:
    explicit Until(std::function<bool()> done, int timeoutMs = 10000)
        : m_done(std::move(done)), m_timeoutMs(timeoutMs) {}
    bool await_ready() { return m_done(); }
    void await_suspend(std::coroutine_handle<> walk);
    bool await_resume() const { return m_held; }

private:
    std::function<bool()> m_done;
    int m_timeoutMs;
    bool m_held = true;
};

// Runs `walk` from the current loop until it ends; false when it took longer than `timeoutMs`.
// `cleanUp` runs at the end from the innermost loop: it ends what a failed walk left open
// (modal windows, message boxes), so that every loop returns.
bool RunWalk(WalkStep walk, const std::function<void()>& cleanUp, int timeoutMs = 120000);

// Rejects every message box shown (a clean-up for a failed walk).
void RejectMessageBoxes();

// The steps of a user. Each fails the test (with `what` in the message) when its effect does not
// show in time.
// Clicks `control` at `at` (its centre) with `button` (1 left, 3 right) and waits until it has
// taken the press and, for the left button, the release.
WalkStep ClickOn(XUser& user, QWidget* control, std::string what, std::optional<QPoint> at = std::nullopt,
                 int button = 1);
// Presses a key (an X keysym) and lets the loop handle it.
WalkStep PressKey(XUser& user, uint32_t keysym);
// Clicks the edit (a CEditUI or CRichEditUI) unless it has the focus, types `text` (printable
// ASCII) and waits until the edit reads `expected`.
WalkStep TypeInto(XUser& user, QWidget* edit, std::string text, std::string expected);
// Waits for a message box, checks its text, clicks its button `standardButton` and waits until it
// is gone.
WalkStep AnswerBox(XUser& user, std::string text, int standardButton);

// Stops the walk at a failed check, or after a step that failed.
#define CO_ASSERT(condition)                        \
    do {                                            \
        if (!(condition)) {                         \
            ADD_FAILURE() << "failed: " #condition; \
            co_return;                              \
        }                                           \
    } while (false)
#define CO_STOP_IF_FAILED()                                 \
    do {                                                    \
        if (::testing::Test::HasFailure()) co_return;       \
    } while (false)

}  // namespace veltro::testing
