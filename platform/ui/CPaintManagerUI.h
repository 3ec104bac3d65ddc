// The paint manager of one window: it holds the window's control tree, finds controls by name or
// point, runs the message filters and notifiers, the control timers and the skin's window settings
// (size, caption area, corner size, fonts). Static parts: the resource folder, the skin cache and
// the message loop. GUI thread only; the manager does not own the window, the window's widget owns
// the control tree.
#pragma once

#include <QFont>
#include <QPoint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/UiEvent.h"
#include "platform/ui/skin/SkinAttributes.h"
#include "platform/ui/skin/SkinFont.h"

namespace lumavo::ui {

class CControlUI;
class SkinCache;

inline constexpr const char* kDefaultFontFamily = "WenQuanYi Micro Hei";

class CPaintManagerUI {
public:
    CPaintManagerUI() = default;
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWnd; }
    // The manager initialised for a window, or null (the test driver's way in).
    static CPaintManagerUI* FromWindow(HWND hWnd);

    // Places `root` into the window and registers its controls by name.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_root; }
    // Registers the names of a subtree added later (list rows).
    void InitControls(CControlUI* control);
    void ForgetControl(CControlUI* control);

    CControlUI* FindControl(const std::string& name) const;
    // The deepest visible control under a client point, or null.
    CControlUI* FindControl(POINT pt) const;

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);

    void SendNotify(CControlUI* control, const std::string& type, WPARAM wParam = 0,
                    LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);
    // The pointer's last place in the window's client area (from the controls' mouse events); a
    // notification sent with a control carries it as ptMouse.
    void SetLastMousePos(POINT pt) { m_lastMousePos = pt; }
    POINT GetLastMousePos() const { return m_lastMousePos; }

    // Key messages go to the pre-message filters, every message to the message filters; sends
    // "windowinit" the first time the window is shown. True when a filter handled the message.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Asks the window (WM_NCHITTEST) about a left press at a screen point; on HTCAPTION starts a
    // system move of the window and returns true.
    bool TryCaptionDrag(const QPoint& screen);
    // The answer windows give to WM_NCHITTEST: HTCAPTION inside the caption area over a control
    // whose class is not one of `excludedClasses`, else HTCLIENT.
    LRESULT CaptionHitTest(LPARAM screenPoint, const std::vector<std::string>& excludedClasses) const;

    // Control timers: UIEVENT_TIMER with the id in wParam; an id set again replaces.
    bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
    bool KillTimer(CControlUI* control, UINT id);
    void KillTimer(CControlUI* control);

    // Window settings read from the skin.
    SkinSize GetInitSize() const { return m_initSize; }
    void SetInitSize(SkinSize size) { m_initSize = size; }
    SkinRect GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(SkinRect rect) { m_caption = rect; }
    SkinSize GetRoundCorner() const { return m_roundCorner; }
    void SetRoundCorner(SkinSize size) { m_roundCorner = size; }
    void AddFont(const FontSpec& font);
    // The font of `index` (the skin's default font, else the kit's, for an unknown index).
    QFont GetFont(int index) const;

    static void SetInstancePath(const std::string& path);
    static const std::string& GetInstancePath();
    static void SetResourcePath(const std::string& path);
    static const std::string& GetResourcePath();
    static SkinCache& Skins();
    // Reads every skin again on its next use.
    static void ReloadSkin();
    static int MessageLoop();

private:
    void RegisterTree(CControlUI* control);

    HWND m_hWnd = nullptr;
    CControlUI* m_root = nullptr;
    std::map<std::string, CControlUI*> m_names;
    std::set<CControlUI*> m_controls;  // every registered control, named or not
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_preFilters;
    std::vector<IMessageFilterUI*> m_filters;
    std::vector<CControlUI*> m_timerControls;
    std::map<int, FontSpec> m_fonts;
    SkinSize m_initSize;
    SkinRect m_caption;
    POINT m_lastMousePos{};
    SkinSize m_roundCorner;
    bool m_windowInitSent = false;
};

}  // namespace lumavo::ui
