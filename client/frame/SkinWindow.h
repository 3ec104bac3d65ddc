// The base of every window of the client: a kit window built from one skin of skin/VeltroRes,
// with the window conventions all of them share, so each window writes only its own parts:
//
//   class CAboutWnd : public CSkinWindow {
//       const char* GetWindowClassName() const override { return "UIAboutFrame"; }
//       const char* SkinFile() const override { return "about.xml"; }
//       void InitWindow() override { m_ok = m_pm.FindControl("okbtn"); }
//       void Notify(TNotifyUI& msg) override { ... }
//   };
//
// WM_CREATE: paint manager, pre-message filter, skin built (with BuilderCallback) and attached,
// notifier added, then InitWindow. WM_SIZE: a rounded region of the skin's corner size, one pixel
// larger than the window (none for a corner of 0). WM_NCHITTEST: HTCAPTION in the skin's caption
// over controls not of the CaptionExcludedClasses. Every message goes to HandleCustomMessage
// first, then the paint manager, then the kit. The final message removes the filter and deletes
// the object, so windows are created with new. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiEvent.h"

namespace veltro {

// The kit's names for the client. HWND is the kit's window handle here; the services take a
// window as lumavo::winmsg::IWindow* (CWindowWnd::GetWindowQueue).
using namespace lumavo::ui;
using lumavo::ui::HWND;

class CSkinWindow : public CWindowWnd, public INotifyUI, public IMessageFilterUI {
public:
    CPaintManagerUI& PaintManager() { return m_pm; }
    // False when the skin could not be built (the window then has no controls).
    bool SkinBuilt() const { return m_skinBuilt; }

protected:
    // The skin's file name in the resource folder ("login.xml").
    virtual const char* SkinFile() const = 0;
    // The callback for the skin's own list controls; null for none.
    virtual IDialogBuilderCallback* BuilderCallback() { return nullptr; }
    // After the skin is attached: look the controls up.
    virtual void InitWindow() {}
    // A message before the paint manager sees it; set `handled` to answer it.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Classes over which the caption area does not drag the window.
    virtual std::vector<std::string> CaptionExcludedClasses() const { return {"ButtonUI"}; }
    // Keys before dispatch (pre-message filter); default: nothing handled.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    UINT GetClassStyle() const override { return 0x80B; }

    CPaintManagerUI m_pm;

private:
    void BuildSkin();

    bool m_skinBuilt = false;
};

// The shared key handling of secondary windows: Escape and the system close command post
// WM_CLOSE to the window. Install with PaintManager().AddPreMessageFilter.
class CloseOnEscapeFilter : public IMessageFilterUI {
public:
    explicit CloseOnEscapeFilter(CWindowWnd& window) : m_window(window) {}
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    CWindowWnd& m_window;
};

}  // namespace veltro
