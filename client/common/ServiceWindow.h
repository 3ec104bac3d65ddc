// The base of the account and small windows: a skinned client window with short ways to its
// controls by name, the notice message (WM_SERVICE_NOTICE) handed to OnNotice and released after
// it, and queued notices that the window will never get released. GUI thread only.
#pragma once

#include <string>

#include "client/frame/SkinWindow.h"
#include "platform/ui/CControlUI.h"

class Notice;

namespace veltro {

namespace ui = lumavo::ui;

// Plain creation style of the small windows.
inline constexpr uint32_t kPlainWindowStyle = 0x81;

class CServiceWindow : public CSkinWindow {
public:
    // The control of that name with the asked type, or null.
    template <class T>
    T* Find(const char* name) const {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

protected:
    // A notice of a subscribed type; the record is released after the call.
    virtual void OnNotice(int, const Notice&) {}
    // The window's own messages but notices; set handled to answer.
    virtual LRESULT OnWindowMessage(UINT, WPARAM, LPARAM, bool& handled) {
        handled = false;
        return 0;
    }

    // Escape and the system close command post WM_CLOSE (the secondary windows' keys).
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // Notices to OnNotice; the system close command to MessageHandler; the rest to OnWindowMessage.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    void SetText(const char* name, const std::string& text);
    std::string GetText(const char* name) const;
    void SetVisible(const char* name, bool visible);
    void SetEnabled(const char* name, bool enabled);
    void FocusControl(const char* name);
    void Minimize();

private:
    CloseOnEscapeFilter m_closeKeys{*this};
};

}  // namespace veltro
