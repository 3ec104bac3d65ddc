/*
 * Delivers one message over a fresh connection: find the class socket, connect, send one packet,
 * wait for the receiver's one-byte answer. A step that fails ends in false, and SocketCloser
 * closes the descriptor on each way out.
 */
#include "platform/ipc/PostClassMessage.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/ipc/ClassSocket.h"

namespace lumavo::ipc {
namespace {

constexpr int kAnswerWaitMs = 1000;

class SocketCloser {
public:
    explicit SocketCloser(int fd) : m_fd(fd) {}
    ~SocketCloser() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int m_fd;
};

}  // namespace

bool PostClassMessage(const std::string& className, const WindowMessage& message) {
    const std::optional<std::string> folder = RuntimeFolder();
    if (!folder) return false;
    const std::optional<std::string> path = ClassSocketPath(*folder, className);
    if (!path) return false;

    // Non-blocking, so that connect fails at once when the receiver's backlog is full instead of
    // waiting; the only wait is the poll below.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    SocketCloser closer(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;

    const auto packet = EncodeMessage(message);
    if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size()))
        return false;
    pollfd answer{fd, POLLIN, 0};
    if (::poll(&answer, 1, kAnswerWaitMs) != 1) return false;
    uint8_t reply = 0;
    // A receiver that drops the packet just closes the connection: the poll ends early and recv
    // gives no byte.
    return ::recv(fd, &reply, 1, 0) == 1 && reply == kQueuedReply;
}

}  // namespace lumavo::ipc
