/*
 * Finds this process's windows and controls and works them with real X input, then waits until Qt
 * shows the effect. A click or key goes from a class and control name to a widget, waits until the
 * X server and Qt agree on the window's place, and is sent at a screen point worked out from the
 * server's geometry. The waits hand a condition to ProcessUntil, with a time limit. StepsWhen
 * covers the case where the caller is itself stuck in a modal loop: its timer fires inside that
 * loop and runs the steps from there.
 */
#include "client/tests/UserWalk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro::testing {

// The widget must not be null. Qt drops the filter by itself when the spy is destroyed, so a spy
// can live on the stack for the length of one click.
ReleaseSpy::ReleaseSpy(QWidget* widget) { widget->installEventFilter(this); }

// A filter runs before the widget's own handler, so the flag is already set when that handler
// opens a modal loop. Returning false passes the event on; true would swallow the click.
bool ReleaseSpy::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) m_released = true;
    return false;
}

StepsWhen::StepsWhen(std::function<bool()> ready, std::function<void()> steps)
    : m_ready(std::move(ready)), m_steps(std::move(steps)) {
    // The callback holds `this`, so the object has to stay where it was built. The timer is a
    // member and stops with it, so no callback comes after its destruction.
    m_timer.callOnTimeout([this] {
        if (!m_ready()) return;
        m_timer.stop();  // the steps run their own waits: no second start from within them
        m_steps();
        // Set only after the steps return, so Wait() cannot report success while they are still
        // inside one of their own waits.
        m_done = true;
    });
    m_timer.start(20);
}

StepsWhen::StepsWhen(const std::string& windowClass, std::function<void()> steps)
    : StepsWhen(WindowShown(windowClass), [windowClass, steps = std::move(steps)] {
          steps();
          // The window is looked up again after the steps, since they may have closed it and a
          // pointer taken earlier could be stale.
          if (lumavo::ui::CWindowWnd* left = lumavo::ui::WindowRegistry::FindByClass(windowClass)) {
              if (left->Widget() && left->Widget()->isVisible()) left->DestroyWindow();
          }
      }) {}

bool StepsWhen::Wait(int timeoutMs) { return ProcessUntil([this] { return m_done; }, timeoutMs); }

QWidget* WidgetOf(const std::string& windowClass) {
    lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
    return window ? window->Widget() : nullptr;
}

bool WaitForWindow(const std::string& windowClass, int timeoutMs) {
    return ProcessUntil(WindowShown(windowClass), timeoutMs);
}

bool WaitForWindowGone(const std::string& windowClass, int timeoutMs) {
    return ProcessUntil(
        [&] {
            QWidget* widget = WidgetOf(windowClass);
            // A window counts as gone when it has left the registry or is merely hidden.
            return !widget || !widget->isVisible();
        },
        timeoutMs);
}

std::function<bool()> WindowShown(const std::string& windowClass) {
    // The class name is captured by value because the returned function is kept and called after
    // the argument has gone.
    return [windowClass] {
        QWidget* widget = WidgetOf(windowClass);
        return widget && widget->isVisible();
    };
}

std::function<bool()> MessageBoxShown() {
    return [] { return ShownMessageBox() != nullptr; };
}

QMessageBox* ShownMessageBox() {
    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) shown = box;
    }
    // Boxes owned by a kit window are its children, not top-level widgets.
    if (!shown) {
        // Only searched when the first pass found nothing. findChildren() goes down the whole
        // tree, so the depth at which a box is owned does not matter.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QMessageBox* box : top->findChildren<QMessageBox*>()) {
                if (box->isVisible()) shown = box;
            }
        }
    }
    return shown;
}

bool WaitForMessageBox(int timeoutMs) { return ProcessUntil(MessageBoxShown(), timeoutMs); }

bool WaitForMessageBoxGone(int timeoutMs) {
    return ProcessUntil([] { return ShownMessageBox() == nullptr; }, timeoutMs);
}

WindowManagers::WindowManagers(const std::string& display, const std::string& kind) {
    // With "none" the list stays empty and Ready() is true at once. Any other kind starts openbox,
    // and "compositing" adds xcompmgr after it.
    if (kind == "none") return;
    m_managers.push_back(std::make_unique<lumavo::doubles::XWindowManager>(display, "openbox"));
    if (kind == "compositing") {
        m_managers.push_back(std::make_unique<lumavo::doubles::XWindowManager>(display, "xcompmgr"));
    }
}

bool WindowManagers::Ready() const {
    for (const auto& manager : m_managers) {
        if (!manager->Ready()) return false;
    }
    return true;
}

// The driver is kept as a reference and must outlive this object.
XUser::XUser(const std::string& display, const lumavo::ui::UiDriver& driver)
    : m_driver(driver), m_screen(display), m_input(display) {}

QWidget* XUser::Control(const std::string& windowClass, const std::string& name) const {
    return m_driver.Control(windowClass, name);
}

std::optional<lumavo::doubles::ScreenRect> XUser::OnScreen(QWidget* widget) const {
    // winId() gives a widget a native window if it has none, so pass top-level widgets here, not
    // controls.
    return widget ? m_screen.Geometry(static_cast<uint32_t>(widget->winId())) : std::nullopt;
}

QPoint XUser::OnScreenAt(QWidget* control, std::optional<QPoint> at) const {
    if (!control) return {};
    QWidget* window = control->window();
    const auto place = OnScreen(window);
    if (!place) return {};
    // With the window at (100, 50) on the screen and the point at (30, 20) inside it, the result
    // is (130, 70). A missing control or place gives (0, 0), which looks like a real point, so the
    // callers here run Settled() first.
    const QPoint inWindow = control->mapTo(window, at.value_or(control->rect().center()));
    return QPoint(place->x, place->y) + inWindow;
}

bool XUser::ShownWhereQtHasIt(QWidget* window) const {
    const auto place = OnScreen(window);
    // A null window has no place, so the first test ends the expression before the pointer is
    // used. Matching positions are not enough: an unmapped window has a geometry too but takes no
    // clicks.
    return place && QPoint(place->x, place->y) == window->mapToGlobal(QPoint(0, 0)) &&
           m_screen.Viewable(static_cast<uint32_t>(window->winId()));
}

bool XUser::Settled(QWidget* window) const {
    int agreed = 0;  // twice in a row: a window manager may move it once more
    return ProcessUntil(
        [&] {
            const bool same = ShownWhereQtHasIt(window);
            // One disagreement starts the count again: same, different, same, same gives 1, 0, 1,
            // 2 and succeeds only at the fourth look.
            agreed = same ? agreed + 1 : 0;
            return agreed >= 2;
        },
        5000);
}

void XUser::ClickAt(const QPoint& point) {
    m_input.Click(point.x(), point.y());
    // The condition holds at once, so this waits for no particular effect. Callers must wait for
    // whatever the click is meant to change.
    ProcessUntil([] { return true; });
}

bool XUser::Click(QWidget* control, std::optional<QPoint> at, int attempts) {
    // Aim where the control is after the layout changes that came before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!control || !control->isVisible() || !Settled(control->window())) return false;
    // The release goes to the widget under the pointer: the control or a child of it.
    QWidget* target = control->childAt(at.value_or(control->rect().center()));
    const ReleaseSpy released(target ? target : control);
    // A click that a window manager kept (a window still being mapped) is made again, as a user
    // does when nothing happened.
    for (int attempt = 0; attempt < attempts && !released.Released(); ++attempt) {
        // Worked out anew for each attempt, as the window may have been moved since the last one.
        const QPoint point = OnScreenAt(control, at);
        m_input.Click(point.x(), point.y());
        ProcessUntil([&] { return released.Released(); }, 1500);
    }
    return released.Released();
}

bool XUser::Click(const std::string& windowClass, const std::string& name) {
    return Click(Control(windowClass, name));
}

bool XUser::Key(uint32_t keysym) {
    if (!m_input.Key(keysym)) return false;
    ProcessUntil([] { return true; });
    return true;
}

bool XUser::KeyIn(const std::string& windowClass, uint32_t keysym) {
    QWidget* window = WidgetOf(windowClass);
    if (!window || !Settled(window)) return false;
    const auto active = [window] { return window->isActiveWindow(); };
    if (!active()) {
        // The point is half way across and 8 pixels below the window's top edge, so (200, 8) for a
        // window 400 wide. Hovering gets 1 s to make the window active before a click is tried.
        const QPoint caption = OnScreenAt(window, QPoint(window->width() / 2, 8));
        m_input.MoveTo(caption.x(), caption.y());
        if (!ProcessUntil(active, 1000)) {
            m_input.Click(caption.x(), caption.y());
            if (!ProcessUntil(active, 5000)) return false;
        }
    }
    return Key(keysym);
}

bool XUser::TypeInto(const std::string& windowClass, const std::string& name, const std::string& text,
                     std::optional<std::string> expected, bool replace) {
    QWidget* control = Control(windowClass, name);
    // dynamic_cast of a null pointer is null, so a control that was not found fails at the same
    // check as one of another type.
    auto* edit = dynamic_cast<lumavo::ui::CEditUI*>(control);
    auto* rich = dynamic_cast<lumavo::ui::CRichEditUI*>(control);
    if (!edit && !rich) return false;
    // The focus goes to the inner input widget, not to the kit control around it, so the wait
    // below has to ask this one.
    QWidget* input = edit ? static_cast<QWidget*>(edit->Input()) : static_cast<QWidget*>(rich->Input());
    // Clicked even when it has the focus, as a user does before typing.
    if (!Settled(control->window())) return false;
    const QPoint point = OnScreenAt(control);
    m_input.Click(point.x(), point.y());
    // Keys go where the X server has the focus: the window must be active (a window manager
    // activates it some time after the click).
    if (!ProcessUntil([&] { return input->hasFocus() && control->window()->isActiveWindow(); }, 5000)) return false;
    auto* kit = static_cast<lumavo::ui::CControlUI*>(control);
    if (replace) {
        if (!m_input.Key(lumavo::doubles::kKeyEnd)) return false;
        // The size counts bytes, so text outside ASCII gets more BackSpaces than it has
        // characters; the extra ones do nothing in an empty edit.
        for (size_t left = kit->GetText().size(); left > 0; --left) {
            if (!m_input.Key(lumavo::doubles::kKeyBackSpace)) return false;
        }
        if (!ProcessUntil([&] { return kit->GetText().empty(); }, 5000)) return false;
    }
    for (const char c : text) {
        // Printable ASCII codes equal their X keysyms, so a character can be sent as it is. The
        // cast keeps a negative char from widening into a huge keysym.
        if (!m_input.Key(static_cast<unsigned char>(c))) return false;
    }
    // Without `replace`, text already in the edit stays, so typing "c" after "ab" needs `expected`
    // to be "abc". It also serves edits that change or limit what is typed.
    const std::string want = expected.value_or(text);
    return ProcessUntil([&] { return kit->GetText() == want; }, 5000);
}

bool XUser::AnswersClick(const std::string& windowClass, const std::string& name, int attempts) {
    QWidget* control = Control(windowClass, name);
    // A disabled window does not deliver the release to the control.
    return control && control->window()->isEnabled() && Click(control, std::nullopt, attempts);
}

bool XUser::AnswerMessageBox(int standardButton) {
    QMessageBox* box = ShownMessageBox();
    if (!box) return false;
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    if (!button || !Click(button)) return false;
    // This waits until no message box is shown at all, so an answer that brings up another box
    // runs into the time limit and returns false.
    return WaitForMessageBoxGone();
}

}  // namespace veltro::testing
