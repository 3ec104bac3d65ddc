// A window handle as a library sees it: a reference-counted interface of the window kit, which
// lives in another binary. Posting hands a message to the window's queue; the discard callback
// is called for a queued message that the window drops unhandled (it was destroyed first), so
// that whatever lParam holds can be released.
#pragma once

#include <cstdint>

namespace lumavo::winmsg {

using DiscardFn = void (*)(uint32_t msg, uintptr_t wParam, intptr_t lParam);

class IWindow {
public:
    virtual void AddRef() = 0;
    // The last release frees the window (destroying it first when still alive).
    virtual void Release() = 0;
    // False once the window was destroyed.
    virtual bool IsAlive() const = 0;
    // Queues the message; false (and nothing queued, discard not called) for a dead window.
    virtual bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam, DiscardFn discard) = 0;

protected:
    ~IWindow() = default;
};

}  // namespace lumavo::winmsg

// The handle type the services take.
using HWND = lumavo::winmsg::IWindow*;
