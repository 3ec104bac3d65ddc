#include "client/tests/WalkScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <exception>

#include "client/tests/UserWalk.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"

namespace veltro::testing {
namespace {

// The one suspended wait of the walk that runs (walks do not overlap).
struct Waiting {
    std::coroutine_handle<> walk;
    const std::function<bool()>* done = nullptr;
    QDeadlineTimer deadline;
    bool* held = nullptr;
};

Waiting& CurrentWait() {
    static Waiting waiting;
    return waiting;
}

// Goes on with the walk when its condition holds or its time is up.
void ResumeWhenDue() {
    Waiting& waiting = CurrentWait();
    if (!waiting.walk) return;
    const bool holds = (*waiting.done)();
    if (!holds && !waiting.deadline.hasExpired()) return;
    *waiting.held = holds;
    const std::coroutine_handle<> walk = waiting.walk;
    waiting = Waiting{};
    walk.resume();
}

QWidget* EditInput(QWidget* control) {
    if (auto* edit = dynamic_cast<lumavo::ui::CEditUI*>(control)) return edit->Input();
    if (auto* rich = dynamic_cast<lumavo::ui::CRichEditUI*>(control)) return rich->Input();
    return nullptr;
}

}  // namespace

void WalkStep::promise_type::unhandled_exception() { std::terminate(); }

WalkStep::~WalkStep() {
    if (m_handle) m_handle.destroy();
}

void Until::await_suspend(std::coroutine_handle<> walk) {
    CurrentWait() = Waiting{walk, &m_done, QDeadlineTimer(m_timeoutMs), &m_held};
}

bool RunWalk(WalkStep walk, const std::function<void()>& cleanUp, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    bool cleaned = false;
    const auto cleanOnce = [&] {
        if (cleaned) return;
        cleaned = true;
        cleanUp();
    };
    // Fires in whichever loop runs, the nested ones of modal windows and boxes included.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (deadline.hasExpired() && !walk.Done()) {
            CurrentWait() = Waiting{};
            cleanOnce();
            return;
        }
        ResumeWhenDue();
        if (walk.Done()) cleanOnce();
    });
    tick.start();
    walk.Start();
    ProcessUntil([&] { return cleaned; }, timeoutMs + 30000);
    CurrentWait() = Waiting{};
    cleanOnce();
    return walk.Done();
}

void RejectMessageBoxes() {
    while (QMessageBox* box = ShownMessageBox()) box->reject();
}

// A window manager may still be mapping or placing a window just shown (a click there lands on the
// window below): waits until the X server shows it where Qt has it, twice in a row.
WalkStep UntilPlaced(XUser& user, QWidget* window) {
    int agreed = 0;
    co_await Until([&] {
        agreed = user.ShownWhereQtHasIt(window) ? agreed + 1 : 0;
        return agreed >= 2;
    }, 3000);
}

WalkStep ClickOn(XUser& user, QWidget* control, std::string what, std::optional<QPoint> at, int button) {
    if (!control || !control->isVisible()) {
        ADD_FAILURE() << what << ": not shown";
        co_return;
    }
    QWidget* window = control->window();
    co_await UntilPlaced(user, window);
    const QPoint local = at.value_or(control->rect().center());
    // The release goes to the widget under the pointer: the control or a child of it.
    QWidget* target = control->childAt(local);
    const ReleaseSpy taken(target ? target : control);
    // A click that a window manager kept (a window still being mapped) is made again, as a user
    // would when nothing happened.
    for (int attempt = 0; attempt < 3 && !taken.Released(); ++attempt) {
        const QPoint point = user.OnScreenAt(control, local);
        user.Input().Click(point.x(), point.y(), button);
        co_await Until([&] { return taken.Released(); }, 1500);
    }
    if (!taken.Released()) {
        const auto place = user.OnScreen(window);
        const QPoint qt = window->mapToGlobal(QPoint(0, 0));
        ADD_FAILURE() << what << ": the click was not taken (the X server has its window at "
                      << (place ? place->x : -1) << "," << (place ? place->y : -1) << ", Qt at " << qt.x() << ","
                      << qt.y() << ")";
    }
}

WalkStep PressKey(XUser& user, uint32_t keysym) {
    if (!user.Input().Key(keysym)) ADD_FAILURE() << "no key for keysym " << keysym;
    co_await Until([] { return false; }, 0);  // one turn of the loop
}

WalkStep TypeInto(XUser& user, QWidget* edit, std::string text, std::string expected) {
    QWidget* input = EditInput(edit);
    if (!input || !edit->isVisible()) {
        ADD_FAILURE() << "no edit shown to type \"" << text << "\" into";
        co_return;
    }
    if (!input->hasFocus()) {
        co_await UntilPlaced(user, edit->window());
        const QPoint point = user.OnScreenAt(edit);
        user.Input().Click(point.x(), point.y());
        if (!co_await Until([&] { return input->hasFocus(); }, 5000)) {
            ADD_FAILURE() << "the edit " << static_cast<lumavo::ui::CControlUI*>(edit)->GetName()
                          << " took no focus";
            co_return;
        }
    }
    for (const char c : text) {
        if (!user.Input().Key(static_cast<unsigned char>(c))) ADD_FAILURE() << "no key for '" << c << "'";
    }
    auto* kit = static_cast<lumavo::ui::CControlUI*>(edit);
    if (!co_await Until([&] { return kit->GetText() == expected; }, 5000)) {
        ADD_FAILURE() << kit->GetName() << " reads \"" << kit->GetText() << "\", not \"" << expected << "\"";
    }
}

WalkStep AnswerBox(XUser& user, std::string text, int standardButton) {
    if (!co_await Until([] { return ShownMessageBox() != nullptr; })) {
        ADD_FAILURE() << "no message box \"" << text << "\"";
        co_return;
    }
    QMessageBox* box = ShownMessageBox();
    EXPECT_EQ(box->text().toStdString(), text);
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    if (!button) {
        ADD_FAILURE() << "the box \"" << text << "\" has no such button";
        co_return;
    }
    co_await ClickOn(user, button, "the box's button");
    if (!co_await Until([] { return ShownMessageBox() == nullptr; })) ADD_FAILURE() << "the box stays";
}

}  // namespace veltro::testing
