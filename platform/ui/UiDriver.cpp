/*
 * Lets a test operate this process's windows and scripts the answers to the boxes they raise.
 * Control resolves a window class and a control name, and reading, typing, clicking and wheeling
 * start from it; input is sent as Qt events straight to the widget and is handled before the call
 * returns. Boxes come the other way: the kit calls the Answer methods, which take from queues
 * filled beforehand. Construction points the kit's timers and boxes at this object, and
 * destruction takes both back.
 */
#include "platform/ui/UiDriver.h"

#include <QApplication>
#include <algorithm>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QWheelEvent>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/UiTimers.h"
#include "platform/ui/WindowRegistry.h"

namespace lumavo::ui {
namespace {

// Sends one mouse event to the middle of the widget. The centre is taken in floating point, so a
// 100 by 20 widget is hit at (50, 10). Delivery is synchronous, which lets the event live on the
// stack.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF centre = QRectF(target->rect()).center();
    QMouseEvent event(type, centre, target->mapToGlobal(centre), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

UiDriver::UiDriver() {
    SetTimerClock(&m_clock);
    SetBoxResponder(this);
}

// Both settings refer to this object, so they are cleared before its members go away.
UiDriver::~UiDriver() {
    SetBoxResponder(nullptr);
    SetTimerClock(nullptr);
}

HWND UiDriver::Window(const std::string& className) const { return FindWindowInProcess(className.c_str()); }

// Only the first slash splits the name: "a/b/c" looks for a control named "b/c" inside a. A "#n"
// has a meaning only after a slash.
CControlUI* UiDriver::Control(const std::string& windowClass, const std::string& name) const {
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(Window(windowClass));
    if (!manager) return nullptr;
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return manager->FindControl(name);
    // "outer/inner": the first control named inner inside outer (rows of a list repeat names);
    // "outer/inner#n": the nth of them, from 0.
    CControlUI* outer = manager->FindControl(name.substr(0, slash));
    if (!outer) return nullptr;
    std::string inner = name.substr(slash + 1);
    size_t skip = 0;
    if (const size_t hash = inner.find('#'); hash != std::string::npos) {
        const std::string index = inner.substr(hash + 1);
        // Checked first because stoul would accept a sign or leading spaces and throw on text
        // without digits.
        if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return nullptr;
        skip = std::stoul(index);
        inner.resize(hash);
    }
    for (QWidget* child : outer->findChildren<QWidget*>()) {  // controls have no meta-object of their own
        auto* control = dynamic_cast<CControlUI*>(child);
        // The counter drops only on a name match: with "#2" it goes 2, 1, 0 and the third match is
        // returned.
        if (control && control->GetName() == inner && skip-- == 0) return control;
    }
    return nullptr;
}

std::optional<ControlState> UiDriver::Read(const std::string& windowClass, const std::string& name) const {
    CControlUI* control = Control(windowClass, name);
    if (!control) return std::nullopt;
    ControlState state;
    state.className = control->GetClass();
    state.text = control->GetText();
    // Relative to the window, so a control in a hidden window still counts as visible unless it or
    // a parent inside the window is hidden.
    state.visible = control->isVisibleTo(control->window());
    state.enabled = control->isEnabled();
    if (auto* option = dynamic_cast<COptionUI*>(control)) state.selected = option->IsSelected();
    if (auto* row = dynamic_cast<CListContainerElementUI*>(control)) state.selected = row->IsSelected();
    return state;
}

std::optional<ControlPlace> UiDriver::Place(const std::string& windowClass, const std::string& name) const {
    CControlUI* control = Control(windowClass, name);
    if (!control) return std::nullopt;
    const QPoint corner = control->mapToGlobal(QPoint(0, 0));
    return ControlPlace{corner.x(), corner.y(), control->width(), control->height()};
}

bool UiDriver::SetEdit(const std::string& windowClass, const std::string& name, const std::string& text) {
    CControlUI* control = Control(windowClass, name);
    QWidget* input = nullptr;
    if (auto* edit = dynamic_cast<CEditUI*>(control)) {
        // The selection makes the commit below replace the old text instead of being inserted into
        // it.
        edit->Input()->selectAll();
        input = edit->Input();
    } else if (auto* rich = dynamic_cast<CRichEditUI*>(control)) {
        rich->Input()->selectAll();
        input = rich->Input();
    }
    if (!input) return false;
    input->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromStdString(text));
    QApplication::sendEvent(input, &commit);
    return true;
}

bool UiDriver::Click(const std::string& windowClass, const std::string& name) {
    CControlUI* control = Control(windowClass, name);
    if (!control) return false;
    SendMouse(control, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // The press may have ended the window: look the control up again.
    control = Control(windowClass, name);
    // Qt reports the buttons held after the event, so the release names the left button but holds
    // none.
    if (control) SendMouse(control, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    return true;
}

bool UiDriver::Wheel(const std::string& windowClass, const std::string& name, bool up) {
    CControlUI* control = Control(windowClass, name);
    if (!control) return false;
    const QPointF centre = QRectF(control->rect()).center();
    // An angle delta of 120 is one wheel notch in Qt, positive for up.
    QWheelEvent event(centre, control->mapToGlobal(centre), QPoint(), QPoint(0, up ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &event);
    return true;
}

std::optional<bool> UiDriver::Shown(const std::string& className) const {
    CWindowWnd* window = WindowRegistry::Find(Window(className));
    if (!window) return std::nullopt;
    return window->Widget()->isVisible();
}

bool UiDriver::GrabToPng(const std::string& windowClass, const std::string& file) const {
    CWindowWnd* window = WindowRegistry::Find(Window(windowClass));
    return window && window->Widget()->grab().save(QString::fromStdString(file), "PNG");
}

int UiDriver::AnswerBox(const BoxRequest& request) {
    // Handlers run here may raise boxes of their own, which are then recorded and answered ahead
    // of this one.
    if (m_pump) UiThread::Instance().Queue().DispatchPending();
    m_shown.push_back(request);
    if (m_answers.empty()) return IDCANCEL;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

// Open and save dialogs share one queue; with nothing queued the answer is an empty string.
std::string UiDriver::AnswerFileDialog(HWND, bool, const std::string&) {
    if (m_files.empty()) return {};
    std::string file = m_files.front();
    m_files.pop_front();
    return file;
}

std::vector<std::string> UiDriver::AnswerFilesDialog(HWND owner, const std::string& filter) {
    const std::string answer = AnswerFileDialog(owner, false, filter);
    std::vector<std::string> files;
    size_t start = 0;
    while (start < answer.size()) {
        // The clamp turns a missing newline into the end of the text. An empty line gives end ==
        // start and is skipped, so "a", an empty line and "b" yield two files.
        const size_t end = std::min(answer.find('\n', start), answer.size());
        if (end > start) files.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

std::string UiDriver::AnswerFileDialogIn(HWND owner, bool save, const std::string& filter,
                                         const std::string& folder) {
    m_fileFolder = folder;
    return AnswerFileDialog(owner, save, filter);
}

}  // namespace lumavo::ui
