// The notice hub's interface: windows and receivers register per notice type and get every notice
// of that type; notices that find nobody wait for the next registration of their type.
#pragma once

#include <cstdint>

#include "biz/include/Notice.h"
#include "platform/winmsg/Window.h"

// Posted to registered windows: wParam the notice type, lParam the Notice (one reference, which
// the window releases after handling; a window destroyed first releases it through the discard).
constexpr uint32_t WM_SERVICE_NOTICE = 0xC34;

class INoticeReceiver {
public:
    // Called with one reference added for this receiver, which it releases before returning
    // (or passes on by posting the record again). Runs under the hub's lock.
    virtual void OnNotice(int type, Notice* notice) = 0;

protected:
    ~INoticeReceiver() = default;
};

class INoticeService {
public:
    virtual void RegisterReceiver(int type, INoticeReceiver* receiver) = 0;
    // Takes a reference to the window until it is unregistered.
    virtual void RegisterWindow(int type, HWND window) = 0;
    virtual void UnregisterReceiver(int type, INoticeReceiver* receiver) = 0;
    virtual void UnregisterWindow(int type, HWND window) = 0;
    // Queues the delivery; the poster's reference passes to the hub. A null record is ignored.
    virtual void PostNotice(int type, Notice* notice) = 0;

protected:
    ~INoticeService() = default;
};
