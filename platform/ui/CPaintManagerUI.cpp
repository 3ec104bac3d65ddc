/*
 * Ties a window's Qt widget tree to Win32-style messages, notifications and timers. Init has to
 * come first, because AttachDialog and the hit tests look the window up by its handle;
 * AttachDialog then puts the root into the window's layout and registers the tree. Messages run
 * through the filters, and a showing that no filter handles can become the "windowinit"
 * notification. Controls, filters and notifiers are held as plain pointers, so each must be taken
 * out before it is deleted. The handle map, the paths and the skin cache are shared by all
 * managers of the process.
 */
#include "platform/ui/CPaintManagerUI.h"

#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/CControlUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/UiTimers.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/ui/skin/SkinCache.h"

namespace lumavo::ui {
namespace {

std::map<HWND, CPaintManagerUI*>& Managers() {
    static std::map<HWND, CPaintManagerUI*> managers;
    return managers;
}

// `skins` stays null until SetResourcePath or the first call of Skins() creates it.
struct KitPaths {
    std::string instance;
    std::string resource;
    std::unique_ptr<SkinCache> skins;
};

KitPaths& Paths() {
    static KitPaths paths;
    return paths;
}

// Refuses null and duplicates, so one removal ends a registration. New items go to the end:
// filters and notifiers are called in the order they were added.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

template <typename T>
bool RemoveItem(std::vector<T*>& list, T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Each half is read as a signed 16-bit number, since screens left of or above the primary one have
// negative coordinates: 0x0010FFFB gives x = -5, y = 16.
QPoint PointOf(LPARAM lParam) {
    return QPoint(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
}

}  // namespace

// Every pointer in m_controls and m_timerControls must still be alive here, which is why
// ForgetControl has to run before a control is deleted. The timers are stopped because their
// callbacks would otherwise go on calling the controls.
CPaintManagerUI::~CPaintManagerUI() {
    if (m_hWnd) Managers().erase(m_hWnd);
    for (CControlUI* control : m_timerControls) TimerClock().StopAll(control);
    // Controls may outlive the manager (the window's widget is deleted later): none keeps it.
    for (CControlUI* control : m_controls) control->SetManager(nullptr);
}

// A second call moves the manager to the new handle, and null only unregisters it. The old entry
// goes first, so FromWindow never finds this manager under two handles.
void CPaintManagerUI::Init(HWND hWnd) {
    if (m_hWnd) Managers().erase(m_hWnd);
    m_hWnd = hWnd;
    if (m_hWnd) Managers()[m_hWnd] = this;
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
    const auto it = Managers().find(hWnd);
    return it == Managers().end() ? nullptr : it->second;
}

// Fails when `root` is null or Init has not been given a live window. Adding the root to the
// layout makes it a Qt child of the frame, which from then on owns it.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    CWindowWnd* window = WindowRegistry::Find(m_hWnd);
    if (!root || !window) return false;
    QWidget* frame = window->Widget();
    if (!frame->layout()) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    frame->layout()->addWidget(root);
    m_root = root;
    InitControls(root);
    // Both sides must be positive; otherwise the window keeps the size it has.
    if (m_initSize.cx > 0 && m_initSize.cy > 0) window->ResizeClient(m_initSize.cx, m_initSize.cy);
    return true;
}

void CPaintManagerUI::InitControls(CControlUI* control) { RegisterTree(control); }

// Goes depth first, parent before children. emplace keeps an existing entry, so of several
// controls with one name the first registered is the one FindControl returns. The walk looks only
// at direct children: a control below a plain Qt widget or layout container widget is not reached.
void CPaintManagerUI::RegisterTree(CControlUI* control) {
    control->SetManager(this);
    m_controls.insert(control);
    if (!control->GetName().empty()) m_names.emplace(control->GetName(), control);
    for (QObject* child : control->children()) {
        if (auto* sub = dynamic_cast<CControlUI*>(child)) RegisterTree(sub);
    }
}

// Searches the names by pointer, not by the control's current name, which may have changed since
// it was registered.
void CPaintManagerUI::ForgetControl(CControlUI* control) {
    m_controls.erase(control);
    for (auto it = m_names.begin(); it != m_names.end();) {
        it = it->second == control ? m_names.erase(it) : std::next(it);
    }
    RemoveItem(m_timerControls, control);
}

CControlUI* CPaintManagerUI::FindControl(const std::string& name) const {
    const auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    CWindowWnd* window = WindowRegistry::Find(m_hWnd);
    if (!window) return nullptr;
    // childAt may return a plain Qt widget inside a control, such as the QComboBox in a CComboUI,
    // so the parents are climbed up to the control around it.
    QWidget* at = window->Widget()->childAt(QPoint(pt.x, pt.y));
    while (at && !dynamic_cast<CControlUI*>(at)) at = at->parentWidget();
    return dynamic_cast<CControlUI*>(at);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(m_notifiers, notifier); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveItem(m_notifiers, notifier); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_preFilters, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) { return RemoveItem(m_preFilters, filter); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_filters, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveItem(m_filters, filter); }

void CPaintManagerUI::SendNotify(CControlUI* control, const std::string& type, WPARAM wParam,
                                 LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.ptMouse = m_lastMousePos;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    // A notifier may remove itself or others: walk a copy and skip removed ones.
    const auto notifiers = m_notifiers;
    for (INotifyUI* notifier : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
            // The notifiers share one `msg`, so a change made by one is seen by the next.
            notifier->Notify(msg);
        }
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // The range covers WM_KEYDOWN, WM_KEYUP and WM_CHAR; the WM_SYSKEY messages lie above it and
    // skip the pre-message filters.
    const bool key = uMsg >= WM_KEYDOWN && uMsg <= WM_CHAR;
    if (key) {
        // The loop walks a copy, as a filter may add or remove filters while it runs. Each filter
        // overwrites lRes, so its value counts only when true is returned.
        for (IMessageFilterUI* filter : std::vector(m_preFilters)) {
            bool handled = false;
            lRes = filter->MessageHandler(uMsg, wParam, lParam, handled);
            if (handled) return true;
        }
    }
    for (IMessageFilterUI* filter : std::vector(m_filters)) {
        bool handled = false;
        lRes = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) return true;
    }
    // A filter that handles WM_SHOWWINDOW has returned by now, and the flag stays unset for the
    // next showing. It is set before sending, so a notifier that hides and shows the window again
    // causes no second "windowinit".
    if (uMsg == WM_SHOWWINDOW && wParam != 0 && !m_windowInitSent && m_root) {
        m_windowInitSent = true;
        SendNotify(m_root, "windowinit");
    }
    return false;
}

bool CPaintManagerUI::TryCaptionDrag(const QPoint& screen) {
    CWindowWnd* window = WindowRegistry::Find(m_hWnd);
    if (!window) return false;
    // Packs the point the way PointOf reads it. The masks matter for negative values: without them
    // the sign bits of x = -5 would overwrite y.
    const LPARAM point = static_cast<LPARAM>((static_cast<uint32_t>(screen.x()) & 0xFFFF) |
                                             ((static_cast<uint32_t>(screen.y()) & 0xFFFF) << 16));
    if (window->SendMessage(WM_NCHITTEST, 0, point) != HTCAPTION) return false;
    StartWindowMove(window->Widget(), screen);
    return true;
}

LRESULT CPaintManagerUI::CaptionHitTest(LPARAM screenPoint,
                                        const std::vector<std::string>& excludedClasses) const {
    CWindowWnd* window = WindowRegistry::Find(m_hWnd);
    if (!window) return HTCLIENT;
    const QPoint client = window->Widget()->mapFromGlobal(PointOf(screenPoint));
    // The caption area: left, top and right are insets from the window's edges, bottom its height.
    const int width = window->Widget()->width();
    // With a width of 400, left 0, top 0, right 60 and bottom 30, the caption covers x from 0 to
    // 339 and y from 0 to 29.
    if (client.x() < m_caption.left || client.x() >= width - m_caption.right ||
        client.y() < m_caption.top || client.y() >= m_caption.bottom) {
        return HTCLIENT;
    }
    // Only the innermost control at the point is compared, not its parents. A point over no
    // control still counts as caption.
    if (CControlUI* control = FindControl(POINT{client.x(), client.y()})) {
        for (const std::string& cls : excludedClasses) {
            if (cls == control->GetClass()) return HTCLIENT;
        }
    }
    return HTCAPTION;
}

// The timer is keyed by control and id, so different controls can use the same id. The callback
// holds the bare pointer; m_timerControls lets the destructor stop what still runs.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs) {
    if (!control) return false;
    AddOnce(m_timerControls, control);
    TimerClock().Start({control, id}, elapseMs, [control, id] {
        TEventUI event;
        event.Type = UIEVENT_TIMER;
        event.pSender = control;
        event.wParam = id;
        control->Event(event);
    });
    return true;
}

// The control stays in m_timerControls, since timers with other ids may still be running for it.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) { return TimerClock().Stop({control, id}); }

void CPaintManagerUI::KillTimer(CControlUI* control) { TimerClock().StopAll(control); }

void CPaintManagerUI::AddFont(const FontSpec& font) { m_fonts[font.id] = font; }

QFont CPaintManagerUI::GetFont(int index) const {
    auto it = m_fonts.find(index);
    if (it == m_fonts.end()) {
        // With several default fonts the one with the lowest id wins, as the map is sorted by id.
        it = std::find_if(m_fonts.begin(), m_fonts.end(), [](const auto& f) { return f.second.isDefault; });
    }
    QFont font(kDefaultFontFamily);
    font.setPixelSize(12);
    if (it == m_fonts.end()) return font;
    const FontSpec& spec = it->second;
    // The kit's family follows as a fallback for characters the skin's font lacks.
    if (!spec.family.empty()) font.setFamilies({QString::fromStdString(spec.family), kDefaultFontFamily});
    font.setPixelSize(spec.pixelSize);
    font.setBold(spec.bold);
    font.setUnderline(spec.underline);
    font.setItalic(spec.italic);
    return font;
}

void CPaintManagerUI::SetInstancePath(const std::string& path) { Paths().instance = path; }
const std::string& CPaintManagerUI::GetInstancePath() { return Paths().instance; }

// Replacing the cache destroys the old one, so a reference obtained earlier from Skins() must not
// be used after this call.
void CPaintManagerUI::SetResourcePath(const std::string& path) {
    KitPaths& paths = Paths();
    paths.resource = path;
    paths.skins = std::make_unique<SkinCache>(path);
}

const std::string& CPaintManagerUI::GetResourcePath() { return Paths().resource; }

SkinCache& CPaintManagerUI::Skins() {
    KitPaths& paths = Paths();
    if (!paths.skins) paths.skins = std::make_unique<SkinCache>(paths.resource);
    return *paths.skins;
}

void CPaintManagerUI::ReloadSkin() { Skins().Clear(); }

int CPaintManagerUI::MessageLoop() { return UiThread::Instance().MessageLoop(); }

}  // namespace lumavo::ui
