// A window's class made reachable from the user's other processes (platform/ipc's class socket).
// Only the listed message numbers are taken, never one below WM_USER (system messages may carry
// pointers); the show-and-raise request is always taken and shows the window. One thread waits on
// the socket and posts what it takes to the window's port; the destructor stops and joins it and
// withdraws the class.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace lumavo::ipc {
class ClassReceiver;
}
namespace lumavo::winmsg {
class WindowPort;
}

namespace lumavo::ui {

// Sent by ShowWindow/SetForegroundWindow on a window of another process.
inline constexpr UINT WM_KIT_SHOWANDRAISE = 0x83F0;

class ClassPublisher {
public:
    ClassPublisher(const std::string& className, std::shared_ptr<winmsg::WindowPort> port,
                   std::vector<UINT> accepted);
    ~ClassPublisher();
    ClassPublisher(const ClassPublisher&) = delete;
    ClassPublisher& operator=(const ClassPublisher&) = delete;

    // False when the class is served elsewhere or the socket folder is unusable.
    bool Listening() const;
    static bool Accepts(const std::vector<UINT>& accepted, UINT message);

private:
    void Run();

    std::unique_ptr<ipc::ClassReceiver> m_receiver;
    std::shared_ptr<winmsg::WindowPort> m_port;
    std::vector<UINT> m_accepted;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A top-level window of this process by class, else one that another process of the user
// published; null when there is none. Handles of other processes' windows take PostMessage and
// ShowRemoteWindow only.
HWND FindWindow(const char* className);
// Asks a window of another process to show itself normally and come to the front.
bool ShowRemoteWindow(HWND hWnd);

// ShowWindow and SetForegroundWindow on any handle: a window of this process directly, one of
// another process through the show-and-raise request (which shows it normally and raises it).
bool ShowWindow(HWND hWnd, int nCmdShow);
bool SetForegroundWindow(HWND hWnd);

}  // namespace lumavo::ui
