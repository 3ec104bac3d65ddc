// A window's registrations with the notice hub: its queue registered for a list of notice types
// and unregistered (same order) once, then released. ReleaseDiscarded releases the notice of a
// WM_SERVICE_NOTICE the window no longer takes. UI thread.
#pragma once

#include <vector>

#include "platform/ui/CWindowWnd.h"

namespace lumavo::winmsg {
class IWindow;
}

namespace veltro {

class CWindowNotices {
public:
    CWindowNotices() = default;
    ~CWindowNotices() { Unregister(); }
    CWindowNotices(const CWindowNotices&) = delete;
    CWindowNotices& operator=(const CWindowNotices&) = delete;

    void Register(lumavo::ui::CWindowWnd& window, std::vector<int> types);
    void Unregister();
    bool Registered() const { return m_queue != nullptr; }

    static void ReleaseDiscarded(lumavo::ui::UINT uMsg, lumavo::ui::LPARAM lParam);

private:
    lumavo::winmsg::IWindow* m_queue = nullptr;
    std::vector<int> m_types;
};

}  // namespace veltro
