#include "testing/xuser/XUser.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <utility>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/WindowRegistry.h"

namespace lumavo::doubles {

ClickSpy::ClickSpy(QWidget* widget) { widget->installEventFilter(this); }

bool ClickSpy::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) m_pressed = true;
    if (event->type() == QEvent::MouseButtonRelease) m_released = true;
    return false;
}

StepsWhen::StepsWhen(std::function<bool()> ready, std::function<void()> steps)
    : m_ready(std::move(ready)), m_steps(std::move(steps)) {
    m_timer.callOnTimeout([this] {
        if (!m_ready()) return;
        m_timer.stop();  // the steps run their own waits: no second start from within them
        m_steps();
        m_done = true;
    });
    m_timer.start(20);
}

StepsWhen::StepsWhen(const std::string& windowClass, std::function<void()> steps)
    : StepsWhen(WindowShown(windowClass), [windowClass, steps = std::move(steps)] {
          steps();
          if (lumavo::ui::CWindowWnd* left = lumavo::ui::WindowRegistry::FindByClass(windowClass)) {
              if (left->Widget() && left->Widget()->isVisible()) left->DestroyWindow();
          }
      }) {}

bool StepsWhen::Wait(int timeoutMs) { return ProcessUntil([this] { return m_done; }, timeoutMs); }

QWidget* WidgetOf(const std::string& windowClass) {
    lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
    return window ? window->Widget() : nullptr;
}

std::function<bool()> WindowShown(const std::string& windowClass) {
    return [windowClass] {
        QWidget* widget = WidgetOf(windowClass);
        return widget && widget->isVisible();
    };
}

bool WaitForWindow(const std::string& windowClass, int timeoutMs) {
    return ProcessUntil(WindowShown(windowClass), timeoutMs);
}

bool WaitForWindowGone(const std::string& windowClass, int timeoutMs) {
    const std::function<bool()> shown = WindowShown(windowClass);
    return ProcessUntil([&] { return !shown(); }, timeoutMs);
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

std::function<bool()> MessageBoxShown() {
    return [] { return ShownMessageBox() != nullptr; };
}

bool WaitForMessageBoxGone(int timeoutMs) {
    return ProcessUntil([] { return ShownMessageBox() == nullptr; }, timeoutMs);
}

WindowManagers::WindowManagers(const std::string& display, const std::string& kind) {
    if (kind == "none") return;
    m_managers.push_back(std::make_unique<XWindowManager>(display, "openbox"));
    if (kind == "compositing") m_managers.push_back(std::make_unique<XWindowManager>(display, "xcompmgr"));
}

bool WindowManagers::Ready() const {
    for (const auto& manager : m_managers) {
        if (!manager->Ready()) return false;
    }
    return true;
}

// Watches the X events Qt takes: the marks the user sends through the root window after its input,
// and the windows that get button presses. A mark is taken from Qt's queue in the same turn of the
// event loop that hands the input before it to the widgets.
class XUser::Marks : public QAbstractNativeEventFilter {
public:
    explicit Marks(XInput& input)
        : m_type(input.Atom("_LUMAVO_XUSER_MARK")), m_inputOpcode(input.ExtensionOpcode("XInputExtension")) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Marks() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    uint32_t Key() const { return m_key; }
    uint32_t Type() const { return m_type; }
    uint32_t Next() { return ++m_sent; }
    bool Seen(uint32_t mark) const { return m_seen >= mark; }
    uint32_t LastPressWindow() const { return m_pressWindow; }
    void ForgetPress() { m_pressWindow = 0; }
    uint32_t Presses() const { return m_presses; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->type != m_type) return false;
            if (client->data.data32[0] == m_key) m_seen = client->data.data32[1];
            return true;  // not Qt's
        }
        if (kind == XCB_BUTTON_PRESS) {
            Pressed(reinterpret_cast<const xcb_button_press_event_t*>(event)->event);
        } else if (kind == XCB_GE_GENERIC && m_inputOpcode != 0) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            constexpr uint16_t kXiButtonPress = 4;
            constexpr size_t kXiEventWindow = 24;  // the event window of a device event
            if (generic->extension == m_inputOpcode && generic->event_type == kXiButtonPress) {
                uint32_t window = 0;
                std::memcpy(&window, reinterpret_cast<const char*>(event) + kXiEventWindow, sizeof window);
                Pressed(window);
            }
        }
        return false;
    }

private:
    void Pressed(uint32_t window) {
        m_pressWindow = window;
        ++m_presses;
    }

    inline static uint32_t s_keys = 0;
    uint32_t m_key = ++s_keys;  // tells this user's marks from another's
    uint32_t m_type;
    uint8_t m_inputOpcode;
    uint32_t m_sent = 0;
    uint32_t m_seen = 0;
    uint32_t m_pressWindow = 0;
    uint32_t m_presses = 0;
};

XUser::XUser(const std::string& display)
    : m_screen(display), m_input(display), m_marks(std::make_unique<Marks>(m_input)) {}

XUser::~XUser() {
    // A case that stopped in a drag leaves no button pressed for the next.
    for (int button = 1; button <= 5; ++button) {
        if (m_held & (1u << button)) m_input.Release(button);
    }
}

bool XUser::Connected() const { return m_screen.Connected() && m_input.Connected() && m_marks->Type() != 0; }

lumavo::ui::CControlUI* XUser::Control(const std::string& windowClass, const std::string& name) {
    lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
    lumavo::ui::CPaintManagerUI* manager =
        window ? lumavo::ui::CPaintManagerUI::FromWindow(window->GetHWND()) : nullptr;
    if (!manager) return nullptr;
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return manager->FindControl(name);
    lumavo::ui::CControlUI* outer = manager->FindControl(name.substr(0, slash));
    if (!outer) return nullptr;
    const std::string inner = name.substr(slash + 1);
    for (QWidget* child : outer->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<lumavo::ui::CControlUI*>(child);
        if (control && control->GetName() == inner) return control;
    }
    return nullptr;
}

std::optional<ScreenRect> XUser::OnScreen(QWidget* window) const {
    return window ? m_screen.Geometry(static_cast<uint32_t>(window->winId())) : std::nullopt;
}

QPoint XUser::OnScreenAt(QWidget* control, std::optional<QPoint> at) const {
    if (!control) return {};
    QWidget* window = control->window();
    const auto place = OnScreen(window);
    if (!place) return {};
    return QPoint(place->x, place->y) + control->mapTo(window, at.value_or(control->rect().center()));
}

bool XUser::ShownWhereQtHasIt(QWidget* window) const {
    const auto place = OnScreen(window);
    return place && QPoint(place->x, place->y) == window->mapToGlobal(QPoint(0, 0)) &&
           m_screen.Viewable(static_cast<uint32_t>(window->winId()));
}

bool XUser::Settled(QWidget* window) const {
    if (!window) return false;
    int agreed = 0;
    return ProcessUntil(
        [&] {
            agreed = ShownWhereQtHasIt(window) ? agreed + 1 : 0;
            return agreed >= 2;
        },
        kSettleMs);
}

bool XUser::Delivered() {
    const uint32_t mark = m_marks->Next();
    m_input.SendToRoot(m_marks->Type(), m_marks->Key(), mark);
    return ProcessUntil([&] { return m_marks->Seen(mark); }, kDeliveryMs);
}

uint32_t XUser::LastPressWindow() const { return m_marks->LastPressWindow(); }

bool XUser::PointerOnOurs() {
    if (QApplication::activePopupWidget()) return true;  // it holds the pointer
    const uint32_t under = m_input.WindowUnderPointer();
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && static_cast<uint32_t>(window->winId()) == under) return true;
    }
    return false;
}

bool XUser::PressDelivered(int button) {
    // A window manager handling a click on a window it frames holds the press back and lets it
    // through after: a mark sent now could overtake it. Where it goes to a window of this process,
    // Qt must have taken it. The release that follows is not held.
    const bool ours = PointerOnOurs();
    const uint32_t before = m_marks->Presses();
    m_marks->ForgetPress();
    m_input.Press(button);
    return (!ours || ProcessUntil([&] { return m_marks->Presses() != before; }, kDeliveryMs)) && Delivered();
}

bool XUser::MoveTo(const QPoint& point) {
    m_input.MoveTo(point.x(), point.y());
    return Delivered();
}

bool XUser::ClickAt(const QPoint& point, int button) {
    m_input.MoveTo(point.x(), point.y());
    const bool pressed = PressDelivered(button);
    return Release(button) && pressed;  // released whatever came of the press
}

bool XUser::Press(int button) {
    m_held |= 1u << button;
    return PressDelivered(button);
}

bool XUser::Release(int button) {
    m_input.Release(button);
    m_held &= ~(1u << button);
    return Delivered();
}

bool XUser::Key(uint32_t keysym) { return m_input.Key(keysym) && Delivered(); }

bool XUser::Type(const std::string& text) {
    for (const char c : text) {
        if (!m_input.Key(static_cast<unsigned char>(c))) return false;
    }
    return Delivered();
}

bool XUser::ClickTaken(QWidget* control, std::optional<QPoint> at, int button, int attempts) {
    // Aim where the control is after the layout changes that came before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!control || !control->isVisible()) return false;
    // The click goes to the widget under the pointer: the control or a child of it.
    QWidget* target = control->childAt(at.value_or(control->rect().center()));
    const ClickSpy spy(target ? target : control);
    const auto taken = [&] { return button == 1 ? spy.Released() : spy.Pressed(); };
    const QPointer<QWidget> alive(control);  // a click may close its window, a refresh rebuild it
    for (int attempt = 0; attempt < attempts && !taken() && alive; ++attempt) {
        // A click again within the double-click time would be a double click.
        if (attempt > 0) {
            const QDeadlineTimer apart(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
            ProcessUntil([&] { return apart.hasExpired(); });
            if (!alive) break;
        }
        // A window manager may still be mapping or placing the window: a click there is lost.
        if (!Settled(control->window())) continue;
        if (!alive) break;
        if (!ClickAt(OnScreenAt(control, at), button)) return false;
    }
    return taken() || (!alive && spy.Pressed());  // a press that closed the control's window took it
}

bool XUser::Click(QWidget* control, std::optional<QPoint> at, int button) {
    return ClickTaken(control, at, button, kClickTries);
}

bool XUser::Click(const std::string& windowClass, const std::string& name) {
    return Click(Control(windowClass, name));
}

namespace {

constexpr uint32_t kPointerRoot = 1;  // the X server's focus follows the pointer

// A spot near the top of `window` where a click lands on nothing that takes it (no button, no edit).
std::optional<QPoint> FreeSpot(QWidget* window) {
    const QPoint spots[] = {{window->width() / 2, 6}, {8, 6}, {window->width() / 3, 6}, {8, window->height() / 2}};
    for (const QPoint& spot : spots) {
        QWidget* under = window->childAt(spot);
        if (dynamic_cast<lumavo::ui::CButtonUI*>(under) || (under && under->focusPolicy() != Qt::NoFocus)) continue;
        return spot;
    }
    return std::nullopt;
}

}  // namespace

bool XUser::HasKeyboard(QWidget* window) {
    const uint32_t focus = m_input.InputFocus();
    return window->isActiveWindow() && (focus == static_cast<uint32_t>(window->winId()) || focus == kPointerRoot);
}

bool XUser::Focus(QWidget* window) {
    if (!window || !Settled(window)) return false;
    const auto active = [this, window] { return HasKeyboard(window); };
    if (active()) return true;
    const std::optional<QPoint> spot = FreeSpot(window);
    if (!spot) return false;
    if (!MoveTo(OnScreenAt(window, spot)) || ProcessUntil(active, 1000)) return active();
    for (int attempt = 0; attempt < kClickTries; ++attempt) {
        if (!Settled(window) || !ClickAt(OnScreenAt(window, spot))) return false;
        if (ProcessUntil(active, kFocusMs / kClickTries)) return true;
    }
    return false;
}

bool XUser::KeyIn(const std::string& windowClass, uint32_t keysym) {
    return Focus(WidgetOf(windowClass)) && Key(keysym);
}

bool XUser::TypeInto(QWidget* edit, const std::string& text, std::optional<std::string> expected, bool replace) {
    auto* line = dynamic_cast<lumavo::ui::CEditUI*>(edit);
    auto* rich = dynamic_cast<lumavo::ui::CRichEditUI*>(edit);
    if (!line && !rich) return false;
    QWidget* input = line ? static_cast<QWidget*>(line->Input()) : static_cast<QWidget*>(rich->Input());
    // Clicked even when it has the focus, as a user does before typing; keys go where the X server
    // has the focus, so the window must be active too.
    if (!Click(edit)) return false;
    const auto typing = [&] { return input->hasFocus() && HasKeyboard(edit->window()); };
    // A window manager may move the X server's focus after Qt took the window as active: the window
    // is given it back, and the edit clicked again.
    if (!ProcessUntil(typing, kFocusMs / 2) && !(Focus(edit->window()) && Click(edit) && ProcessUntil(typing, kFocusMs))) {
        ADD_FAILURE() << "the edit or its window took no keyboard";
        return false;
    }
    auto* kit = static_cast<lumavo::ui::CControlUI*>(edit);
    if (!Key(kKeyEnd)) return false;
    if (replace) {
        for (size_t left = kit->GetText().size(); left > 0; --left) {
            if (!m_input.Key(kKeyBackSpace)) return false;
        }
        if (!Delivered() || !ProcessUntil([&] { return kit->GetText().empty(); }, kFocusMs)) {
            ADD_FAILURE() << kit->GetName() << " still reads \"" << kit->GetText() << "\" after the erasing";
            return false;
        }
    }
    const std::string want = expected.value_or(text);
    if (Type(text) && ProcessUntil([&] { return kit->GetText() == want; }, kFocusMs)) return true;
    ADD_FAILURE() << kit->GetName() << " reads \"" << kit->GetText() << "\", not \"" << want << "\"";
    return false;
}

bool XUser::TypeInto(const std::string& windowClass, const std::string& name, const std::string& text,
                     std::optional<std::string> expected, bool replace) {
    return TypeInto(Control(windowClass, name), text, std::move(expected), replace);
}

bool XUser::AnswersClick(const std::string& windowClass, const std::string& name, int attempts) {
    return ClickTaken(Control(windowClass, name), std::nullopt, 1, attempts);
}

::testing::AssertionResult XUser::ClickReaches(QWidget* control) {
    if (!control) return ::testing::AssertionFailure() << "no control";
    QWidget* window = control->window();
    if (!Settled(window)) return ::testing::AssertionFailure() << "its window never settled";
    if (!ClickAt(OnScreenAt(control))) return ::testing::AssertionFailure() << "the click was not delivered";
    // The press went to its window, or a native window inside it.
    const uint32_t reached = LastPressWindow();
    for (QWindow* native : QGuiApplication::allWindows()) {
        if (!native->handle() || static_cast<uint32_t>(native->winId()) != reached) continue;
        QWindow* top = native;
        while (top->parent()) top = top->parent();
        if (top == window->windowHandle()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the click reached the window \"" << top->title().toStdString()
                                             << "\" (" << top->objectName().toStdString() << ")";
    }
    return ::testing::AssertionFailure() << "the click reached no window of this process";
}

::testing::AssertionResult XUser::IgnoresClick(QWidget* control, QWidget* taker) {
    if (!control || !taker) return ::testing::AssertionFailure() << "no control";
    QWidget* target = control->childAt(control->rect().center());
    const ClickSpy spy(target ? target : control);
    if (::testing::AssertionResult reached = ClickReaches(control); !reached) return reached;
    if (!Click(taker)) return ::testing::AssertionFailure() << "the later click was not taken";
    if (spy.Pressed() || spy.Released()) return ::testing::AssertionFailure() << "it took the click";
    return ::testing::AssertionSuccess();
}

bool XUser::AnswerMessageBox(int standardButton) {
    QMessageBox* box = ShownMessageBox();
    if (!box) return false;
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    if (!button || !Click(button)) return false;
    return WaitForMessageBoxGone();
}

}  // namespace lumavo::doubles
