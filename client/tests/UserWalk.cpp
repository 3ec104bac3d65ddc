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

#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro::testing {

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QTimer tick;  // wakes the wait below, so that `done` is asked again
    tick.start(10);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

ReleaseSpy::ReleaseSpy(QWidget* widget) { widget->installEventFilter(this); }

bool ReleaseSpy::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) m_released = true;
    return false;
}

QWidget* WidgetOf(const std::string& windowClass) {
    lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
    return window ? window->Widget() : nullptr;
}

bool WaitForWindow(const std::string& windowClass, int timeoutMs) {
    return ProcessUntil(
        [&] {
            QWidget* widget = WidgetOf(windowClass);
            return widget && widget->isVisible();
        },
        timeoutMs);
}

bool WaitForWindowGone(const std::string& windowClass, int timeoutMs) {
    return ProcessUntil(
        [&] {
            QWidget* widget = WidgetOf(windowClass);
            return !widget || !widget->isVisible();
        },
        timeoutMs);
}

QMessageBox* ShownMessageBox() {
    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) shown = box;
    }
    // Boxes owned by a kit window are its children, not top-level widgets.
    if (!shown) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QMessageBox* box : top->findChildren<QMessageBox*>()) {
                if (box->isVisible()) shown = box;
            }
        }
    }
    return shown;
}

bool WaitForMessageBox(int timeoutMs) {
    return ProcessUntil([] { return ShownMessageBox() != nullptr; }, timeoutMs);
}

bool WaitForMessageBoxGone(int timeoutMs) {
    return ProcessUntil([] { return ShownMessageBox() == nullptr; }, timeoutMs);
}

WindowManagers::WindowManagers(const std::string& display, const std::string& kind) {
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

XUser::XUser(const std::string& display, const lumavo::ui::UiDriver& driver)
    : m_driver(driver), m_screen(display), m_input(display) {}

QWidget* XUser::Control(const std::string& windowClass, const std::string& name) const {
    return m_driver.Control(windowClass, name);
}

std::optional<lumavo::doubles::ScreenRect> XUser::OnScreen(QWidget* widget) const {
    return widget ? m_screen.Geometry(static_cast<uint32_t>(widget->winId())) : std::nullopt;
}

QPoint XUser::OnScreenAt(QWidget* control, std::optional<QPoint> at) const {
    if (!control) return {};
    QWidget* window = control->window();
    const auto place = OnScreen(window);
    if (!place) return {};
    const QPoint inWindow = control->mapTo(window, at.value_or(control->rect().center()));
    return QPoint(place->x, place->y) + inWindow;
}

void XUser::ClickAt(const QPoint& point) {
    m_input.Click(point.x(), point.y());
    ProcessUntil([] { return true; });
}

bool XUser::Click(QWidget* control, std::optional<QPoint> at) {
    if (!control || !control->isVisible()) return false;
    // The release goes to the widget under the pointer: the control or a child of it.
    QWidget* target = control->childAt(at.value_or(control->rect().center()));
    const ReleaseSpy released(target ? target : control);
    const QPoint point = OnScreenAt(control, at);
    m_input.Click(point.x(), point.y());
    return ProcessUntil([&] { return released.Released(); }, 5000);
}

bool XUser::Click(const std::string& windowClass, const std::string& name) {
    return Click(Control(windowClass, name));
}

bool XUser::Key(uint32_t keysym) {
    if (!m_input.Key(keysym)) return false;
    ProcessUntil([] { return true; });
    return true;
}

bool XUser::TypeInto(const std::string& windowClass, const std::string& name, const std::string& text,
                     std::optional<std::string> expected) {
    QWidget* control = Control(windowClass, name);
    auto* edit = dynamic_cast<lumavo::ui::CEditUI*>(control);
    auto* rich = dynamic_cast<lumavo::ui::CRichEditUI*>(control);
    if (!edit && !rich) return false;
    QWidget* input = edit ? static_cast<QWidget*>(edit->Input()) : static_cast<QWidget*>(rich->Input());
    if (!input->hasFocus()) {
        const QPoint point = OnScreenAt(control);
        m_input.Click(point.x(), point.y());
        if (!ProcessUntil([&] { return input->hasFocus(); }, 5000)) return false;
    }
    for (const char c : text) {
        if (!m_input.Key(static_cast<unsigned char>(c))) return false;
    }
    auto* kit = static_cast<lumavo::ui::CControlUI*>(control);
    const std::string want = expected.value_or(text);
    return ProcessUntil([&] { return kit->GetText() == want; }, 5000);
}

bool XUser::AnswersClick(const std::string& windowClass, const std::string& name) {
    QWidget* control = Control(windowClass, name);
    // A disabled window does not deliver the release to the control.
    return control && control->window()->isEnabled() && Click(control);
}

bool XUser::AnswerMessageBox(int standardButton) {
    QMessageBox* box = ShownMessageBox();
    if (!box) return false;
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    if (!button || !Click(button)) return false;
    return WaitForMessageBoxGone();
}

}  // namespace veltro::testing
