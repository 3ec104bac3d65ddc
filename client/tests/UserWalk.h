// A user at the test's X display (XcbTestApp.h): windows of this process found by class, their
// controls by name and where the X server has them, clicks and keys through XTest, waits on what a
// click or key changed, the message box shown, and the window managers a case runs under.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/tests/XcbTestApp.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"

class QEvent;
class QMessageBox;
class QWidget;

namespace lumavo::ui {
class UiDriver;
}

namespace veltro::testing {

// Tells when a widget has taken a mouse release (its click handled).
class ReleaseSpy : public QObject {
public:
    explicit ReleaseSpy(QWidget* widget);
    bool Released() const { return m_released; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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
    bool Wait(int timeoutMs = 20000);
    bool Ran() const { return m_done; }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_steps;
    QTimer m_timer;
    bool m_done = false;
};

// The widget of the live kit window of `windowClass`, or null.
QWidget* WidgetOf(const std::string& windowClass);
// Waits until the window of `windowClass` is shown / until no such window is shown.
bool WaitForWindow(const std::string& windowClass, int timeoutMs = 10000);
bool WaitForWindowGone(const std::string& windowClass, int timeoutMs = 10000);
// A `ready` for StepsWhen: the window of `windowClass` is shown.
std::function<bool()> WindowShown(const std::string& windowClass);

// The message box shown now (the topmost when several), or null.
QMessageBox* ShownMessageBox();
bool WaitForMessageBox(int timeoutMs = 10000);
bool WaitForMessageBoxGone(int timeoutMs = 10000);
// A `ready` for StepsWhen: a message box is shown.
std::function<bool()> MessageBoxShown();

// The window managers a case runs under: "none", "openbox", or "compositing" (openbox and
// xcompmgr). Ready() once each has taken its role on the display.
class WindowManagers {
public:
    WindowManagers(const std::string& display, const std::string& kind);
    bool Ready() const;

private:
    std::vector<std::unique_ptr<lumavo::doubles::XWindowManager>> m_managers;
};

class XUser {
public:
    // Controls are found through `driver` (by name, or "outer/inner").
    XUser(const std::string& display, const lumavo::ui::UiDriver& driver);
    bool Connected() const { return m_screen.Connected() && m_input.Connected(); }

    lumavo::doubles::XScreen& Screen() { return m_screen; }
    lumavo::doubles::XInput& Input() { return m_input; }

    // The control `name` of the window of `windowClass`, or null.
    QWidget* Control(const std::string& windowClass, const std::string& name) const;
    // Where the X server has the window of `widget` (a top-level widget).
    std::optional<lumavo::doubles::ScreenRect> OnScreen(QWidget* widget) const;
    // The screen point of `at` in `control` (its centre when not given), from where the X server has
    // its top-level window.
    QPoint OnScreenAt(QWidget* control, std::optional<QPoint> at = std::nullopt) const;

    // Whether the X server shows `window` (mapped by the window manager, if any) where Qt has it.
    bool ShownWhereQtHasIt(QWidget* window) const;
    // Waits until the X server shows `window` where Qt has it (a window manager maps, places and
    // moves windows after they show); false after 5 s.
    bool Settled(QWidget* window) const;
    // Clicks there and lets Qt handle what came of it.
    void ClickAt(const QPoint& point);
    // Clicks `control` (at `at`, else its centre) once the X server and Qt agree where its window is,
    // and waits until it has taken the release; a click not taken within 1.5 s is made again, up to
    // `attempts` clicks in all. False when it is missing, hidden, or never took one.
    bool Click(QWidget* control, std::optional<QPoint> at = std::nullopt, int attempts = 3);
    bool Click(const std::string& windowClass, const std::string& name);

    // Presses one key (an X keysym: 'a', 'A', kKeyEscape) and lets Qt handle it; false when the
    // keyboard has no such key.
    bool Key(uint32_t keysym);
    // Presses the key in the window of `windowClass` as a user does: a window that does not have the
    // keyboard focus is first given it, by the pointer over its caption and, where that is not
    // enough (a window manager that focuses on clicks), a click there.
    bool KeyIn(const std::string& windowClass, uint32_t keysym);
    // Clicks the edit `name` of `windowClass` (a CEditUI or CRichEditUI), waits for its focus, types `text` (printable ASCII; after erasing what the edit holds when
    // `replace`) and waits until the edit reads `expected` (else `text`); false when any step failed.
    bool TypeInto(const std::string& windowClass, const std::string& name, const std::string& text,
                  std::optional<std::string> expected = std::nullopt, bool replace = false);

    // Whether the window of `windowClass` answers a click: its control `name` takes a click's
    // release (an owner blocked by a modal window does not), within `attempts` clicks.
    bool AnswersClick(const std::string& windowClass, const std::string& name, int attempts = 3);

    // Clicks the message box's button of `role` (a QMessageBox::StandardButton) and waits until the
    // box is gone; false when no box or no such button.
    bool AnswerMessageBox(int standardButton);

private:
    const lumavo::ui::UiDriver& m_driver;
    lumavo::doubles::XScreen m_screen;
    lumavo::doubles::XInput m_input;
};

}  // namespace veltro::testing
