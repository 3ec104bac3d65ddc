// A kit window as libraries hold it: platform/winmsg's IWindow over the window's port. The handle
// is reference-counted on its own and one of the process's live handles (LiveWindows) until its
// last Release frees it, while the window itself lives and ends on the GUI thread as always (a
// handle outliving it only sees IsAlive false).
#pragma once

#include <atomic>
#include <memory>

#include "platform/winmsg/LiveWindows.h"
#include "platform/winmsg/Window.h"
#include "platform/winmsg/WindowPort.h"

namespace lumavo::ui {

class KitWindowHandle final : public winmsg::IWindow {
public:
    // A new handle with one reference.
    static KitWindowHandle* Create(std::shared_ptr<winmsg::WindowPort> port) {
        auto* handle = new KitWindowHandle(std::move(port));
        winmsg::LiveWindows::Add(handle);
        return handle;
    }

    void AddRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (winmsg::LiveWindows::Drop(this, m_refs)) delete this;
    }
    bool IsAlive() const override { return m_port->IsAlive(); }
    bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam, winmsg::DiscardFn discard) override {
        return m_port->Post(msg, wParam, lParam, discard);
    }

private:
    explicit KitWindowHandle(std::shared_ptr<winmsg::WindowPort> port) : m_port(std::move(port)) {}
    ~KitWindowHandle() = default;

    std::shared_ptr<winmsg::WindowPort> m_port;
    std::atomic<int> m_refs{1};
};

}  // namespace lumavo::ui
