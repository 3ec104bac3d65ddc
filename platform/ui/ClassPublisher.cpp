/*
 * Carries window messages between processes by class name. On the serving side a thread takes
 * messages from the class receiver, drops those that are not accepted and posts the rest to the
 * window's port, so they are handled on the GUI thread. On the calling side the free functions
 * look for a window of this process first and only then turn to another process, which can be
 * asked to show its window but not to hide it.
 */
#include "platform/ui/ClassPublisher.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/ipc/ClassReceiver.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/ipc/PostClassMessage.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/winmsg/WindowPort.h"

namespace lumavo::ui {
namespace {

// Whether a receiver serves the class socket: a connection is accepted (and dropped unread).
bool ClassServed(const std::string& className) {
    const auto folder = ipc::RuntimeFolder();
    const auto path = folder ? ipc::ClassSocketPath(*folder, className) : std::nullopt;
    if (!path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size());
    // A socket file left behind without a listener refuses the connection, so it counts as not
    // served.
    const bool served = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return served;
}

}  // namespace

ClassPublisher::ClassPublisher(const std::string& className, std::shared_ptr<winmsg::WindowPort> port,
                               std::vector<UINT> accepted)
    : m_receiver(std::make_unique<ipc::ClassReceiver>(className)),
      m_port(std::move(port)),
      m_accepted(std::move(accepted)) {
    // Without a listening receiver no thread starts, and the destructor then has nothing to join.
    if (m_receiver->Listening()) m_thread = std::thread([this] { Run(); });
}

ClassPublisher::~ClassPublisher() {
    // The thread uses the members, so it must end before they are destroyed; it looks at m_stop
    // again after each wait of 50 ms.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

bool ClassPublisher::Listening() const { return m_receiver->Listening(); }

bool ClassPublisher::Accepts(const std::vector<UINT>& accepted, UINT message) {
    if (message == WM_KIT_SHOWANDRAISE) return true;
    // Being listed is not enough: WM_CLOSE (0x10) in the list is still refused, since it lies
    // below WM_USER (0x400).
    return message >= WM_USER && std::find(accepted.begin(), accepted.end(), message) != accepted.end();
}

void ClassPublisher::Run() {
    while (!m_stop) {
        const auto message = m_receiver->WaitForMessage(std::chrono::milliseconds(50));
        if (!message || !Accepts(m_accepted, message->message)) continue;
        m_port->Post(message->message, static_cast<WPARAM>(message->wParam),
                     static_cast<LPARAM>(message->lParam));
    }
}

HWND FindWindow(const char* className) {
    if (!className) return nullptr;
    if (HWND local = FindWindowInProcess(className)) return local;
    if (!ClassServed(className)) return nullptr;
    return WindowRegistry::AddRemote(className);
}

bool ShowWindow(HWND hWnd, int nCmdShow) {
    if (CWindowWnd* window = WindowRegistry::Find(hWnd)) {
        window->ShowWindow(nCmdShow != SW_HIDE, false);
        return true;
    }
    // For a window of another process SW_HIDE sends nothing and answers false.
    return nCmdShow != SW_HIDE && ShowRemoteWindow(hWnd);
}

bool SetForegroundWindow(HWND hWnd) {
    if (CWindowWnd* window = WindowRegistry::Find(hWnd)) {
        window->ShowWindow(true, true);
        return true;
    }
    return ShowRemoteWindow(hWnd);
}

bool ShowRemoteWindow(HWND hWnd) {
    const std::string className = WindowRegistry::RemoteClass(hWnd);
    return !className.empty() && ipc::PostClassMessage(className, {WM_KIT_SHOWANDRAISE, 0, 0});
}

}  // namespace lumavo::ui
