// A window's subscription to notice types at the notice service: registers the listed types once
// with the window's queue handle and withdraws them all once, on whichever way out comes first.
// The handle reference is held until the object ends. GUI thread only.
#pragma once

#include <vector>

#include "platform/ui/CWindowWnd.h"

namespace lumavo::winmsg {
class IWindow;
}

namespace veltro {

namespace ui = lumavo::ui;

class NoticeSubscription {
public:
    NoticeSubscription() = default;
    ~NoticeSubscription();
    NoticeSubscription(const NoticeSubscription&) = delete;
    NoticeSubscription& operator=(const NoticeSubscription&) = delete;

    // Registers `types` in order for `window`; nothing when subscribed already.
    void Subscribe(const ui::CWindowWnd& window, std::vector<int> types);
    // Withdraws every type, in the same order; a second call does nothing.
    void Unsubscribe();
    bool Active() const { return m_handle != nullptr; }

private:
    lumavo::winmsg::IWindow* m_handle = nullptr;
    std::vector<int> m_types;
};

}  // namespace veltro
