// A user at an X display, for tests of this process's Qt windows (Qt's xcb platform): windows found by
// class and controls by name, where the X server shows them, clicks and keys through XTest, and the
// waits a user makes: until a window settles, until the X server has delivered the input and Qt has
// handled it, until a click was taken. Steps inside a modal window's or a box's own loop run through
// StepsWhen. One set of time-outs and one rule for giving a window the keyboard serve every test.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"
#include "testing/xvfb/XcbApplication.h"

class QEvent;
class QMessageBox;
class QWidget;

namespace lumavo::ui {
class CControlUI;
}

namespace lumavo::doubles {

// The waits of a user.
inline constexpr int kSettleMs = 5000;      // a window mapped and placed where Qt has it
inline constexpr int kFocusMs = 5000;       // a window or an edit given the keyboard
inline constexpr int kDeliveryMs = 10000;   // input delivered and handled
inline constexpr int kClickTries = 3;       // a click a window manager kept is made again
inline constexpr int kStepsMs = 60000;      // steps in a modal window's loop

// Tells when a widget has taken a mouse press and a release.
class ClickSpy : public QObject {
public:
    explicit ClickSpy(QWidget* widget);
    bool Pressed() const { return m_pressed; }
    bool Released() const { return m_released; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pressed = false;
    bool m_released = false;
};

// Runs `steps` once, from whatever loop runs when `ready` first holds: the way to act in a modal
// window or a message box, whose own loop keeps the code that opened it waiting until it ends.
// Make it before the act that opens the window.
class StepsWhen {
public:
    StepsWhen(std::function<bool()> ready, std::function<void()> steps);
    // Once the window of `windowClass` shows. A window the steps left open (they failed) is
    // destroyed after them, so that its loop ends and the test goes on.
    StepsWhen(const std::string& windowClass, std::function<void()> steps);
    // Waits until the steps have run and returned; false after `timeoutMs`.
    bool Wait(int timeoutMs = kStepsMs);

private:
    std::function<bool()> m_ready;
    std::function<void()> m_steps;
    QTimer m_timer;
    bool m_done = false;
};

// The widget of the live kit window of `windowClass`, or null.
QWidget* WidgetOf(const std::string& windowClass);
// A `ready` for StepsWhen: the window of `windowClass` is shown.
std::function<bool()> WindowShown(const std::string& windowClass);
// Waits until the window of `windowClass` is shown / until no such window is shown.
bool WaitForWindow(const std::string& windowClass, int timeoutMs = 10000);
bool WaitForWindowGone(const std::string& windowClass, int timeoutMs = 10000);

// The message box shown now (the topmost when several), or null.
QMessageBox* ShownMessageBox();
// A `ready` for StepsWhen: a message box is shown.
std::function<bool()> MessageBoxShown();
bool WaitForMessageBoxGone(int timeoutMs = 10000);

// The window managers a case runs under: "none", "openbox", or "compositing" (openbox and
// xcompmgr). Ready() once each has taken its role on the display.
class WindowManagers {
public:
    WindowManagers(const std::string& display, const std::string& kind);
    bool Ready() const;

private:
    std::vector<std::unique_ptr<XWindowManager>> m_managers;
};

class XUser {
public:
    // Needs the QApplication on `display`.
    explicit XUser(const std::string& display);
    ~XUser();
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    bool Connected() const;
    XScreen& Screen() { return m_screen; }
    XInput& Input() { return m_input; }

    // The control `name` ("outer/inner": the first inner inside outer) of the window of
    // `windowClass`, or null.
    static lumavo::ui::CControlUI* Control(const std::string& windowClass, const std::string& name);
    // Where the X server has the window of `window` (a top-level widget).
    std::optional<ScreenRect> OnScreen(QWidget* window) const;
    // The screen point of `at` in `control` (its centre when not given), from where the X server has
    // its top-level window.
    QPoint OnScreenAt(QWidget* control, std::optional<QPoint> at = std::nullopt) const;
    // Whether the X server shows `window` (mapped by the window manager, if any) where Qt has it.
    bool ShownWhereQtHasIt(QWidget* window) const;
    // Waits until the X server shows `window` where Qt has it, twice in a row (a window manager
    // maps, places and moves windows after they show); false after kSettleMs.
    bool Settled(QWidget* window) const;

    // Input through the X server. Each returns once the X server has delivered it and Qt has
    // handled it (false when that did not happen in kDeliveryMs), so that what a check reads after
    // it is what the input made of the windows.
    bool MoveTo(const QPoint& point);
    bool ClickAt(const QPoint& point, int button = 1);
    // A button pressed and held, for drags; released.
    bool Press(int button = 1);
    bool Release(int button = 1);
    // One key (an X keysym: 'a', 'A', kKeyEscape); false also when the keyboard has no such key.
    bool Key(uint32_t keysym);
    // Printable ASCII, key by key.
    bool Type(const std::string& text);
    // Waits until the input sent so far has reached this process and Qt has handled it: a message
    // sent to a window of this process after it has come through Qt's event loop.
    bool Delivered();
    // The X window of this process (a winId) that took the last button press; 0 when none did.
    uint32_t LastPressWindow() const;

    // Clicks `control` (at `at`, else its centre) with `button` once its window has settled, and
    // returns once it took the click (the release for the left button, else the press); a click
    // not taken is made again, kClickTries clicks in all. False when it is missing or hidden, or
    // never took one.
    bool Click(QWidget* control, std::optional<QPoint> at = std::nullopt, int button = 1);
    bool Click(const std::string& windowClass, const std::string& name);

    // Gives `window` the keyboard as a user does: the pointer over a free spot of its top and, where
    // that is not enough (a window manager that focuses on clicks), a click there.
    bool Focus(QWidget* window);
    // Presses the key in the window of `windowClass`, given the keyboard first.
    bool KeyIn(const std::string& windowClass, uint32_t keysym);
    // Clicks the edit (a CEditUI or CRichEditUI), waits until it and its window have the keyboard,
    // goes to its end (after erasing what it holds when `replace`), types `text` and waits until it
    // reads `expected` (else `text`); false when any step failed.
    bool TypeInto(QWidget* edit, const std::string& text, std::optional<std::string> expected = std::nullopt,
                  bool replace = false);
    bool TypeInto(const std::string& windowClass, const std::string& name, const std::string& text,
                  std::optional<std::string> expected = std::nullopt, bool replace = false);

    // Whether the window of `windowClass` answers a click: its control `name` takes one within
    // `attempts` clicks.
    bool AnswersClick(const std::string& windowClass, const std::string& name, int attempts = kClickTries);
    // Clicks the centre of `control` once its window has settled, once; succeeds when the click was
    // delivered to its window (whether or not the window took it).
    ::testing::AssertionResult ClickReaches(QWidget* control);
    // Whether `control` ignores a click that reached it: the X server delivered the click to its
    // window and Qt handled it, a later click on `taker` (another window's control) was taken, and
    // `control` took neither press nor release.
    ::testing::AssertionResult IgnoresClick(QWidget* control, QWidget* taker);

    // Clicks the message box's button of `standardButton` (a QMessageBox::StandardButton) and waits
    // until the box is gone; false when no box or no such button.
    bool AnswerMessageBox(int standardButton);

private:
    class Marks;
    // Whether the pointer is on a window of this process (or a Qt popup holds it).
    bool PointerOnOurs();
    bool PressDelivered(int button);
    // Whether Qt has `window` as the active window and the X server sends it the keys.
    bool HasKeyboard(QWidget* window);
    bool ClickTaken(QWidget* control, std::optional<QPoint> at, int button, int attempts);

    XScreen m_screen;
    XInput m_input;
    std::unique_ptr<Marks> m_marks;
    uint32_t m_held = 0;  // buttons pressed and not released, by bit
};

}  // namespace lumavo::doubles
