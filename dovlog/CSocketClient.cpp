/*
 * Delivers bytes to the log server over a non-blocking socket, with poll doing the waiting
 * wherever a call would block. Send drops a connection the server has ended, connects if there is
 * none, then loops until everything is handed to the kernel. WaitFor records a cancel in
 * m_cancelled, which is not reset here, and Send reads it to tell a cancel from a failure.
 */
#include "dovlog/CSocketClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace dovlog {
namespace {

constexpr size_t kMaxAddressLength = 31;
constexpr int kConnectTimeoutMs = 5000;

}  // namespace

// An open connection is left alone; the new values count from the next Connect.
void CSocketClient::SetServer(const std::string& address, int port) {
    m_address = address.substr(0, kMaxAddressLength);
    if (port > 0) m_port = port;
}

void CSocketClient::Close() {
    if (m_socket < 0) return;
    linger off{0, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    m_socket = -1;
}

bool CSocketClient::WaitFor(short events, int timeoutMs) {
    pollfd fds[2] = {{m_socket, events, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        // Without a cancel descriptor only the first entry is polled, and the second keeps its
        // zero revents. An interrupted poll starts again with the full timeout.
        int n = poll(fds, m_cancelFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Tested before the socket, so a cancel wins even when both are ready.
        if (fds[1].revents & POLLIN) {
            m_cancelled = true;
            return false;
        }
        return (fds[0].revents & events) != 0 && (fds[0].revents & (POLLERR | POLLNVAL)) == 0;
    }
}

bool CSocketClient::Connect() {
    Close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    if (inet_pton(AF_INET, m_address.c_str(), &addr.sin_addr) != 1) return false;
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) return false;
    int rc = connect(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    bool ok = rc == 0;
    // A pending connect makes the socket writable when it ends; SO_ERROR then tells whether it
    // succeeded.
    if (!ok && errno == EINPROGRESS && WaitFor(POLLOUT, kConnectTimeoutMs)) {
        int error = 0;
        socklen_t len = sizeof error;
        ok = getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    if (!ok) Close();
    return ok;
}

// The server sends nothing: a readable socket means it closed or reset the connection.
bool CSocketClient::PeerClosed() {
    pollfd fd{m_socket, POLLIN | POLLRDHUP, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    if (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
    char scratch[256];
    // A result of 0 is the end of the stream; unexpected bytes are read and dropped.
    return recv(m_socket, scratch, sizeof scratch, MSG_DONTWAIT) == 0;
}

CSocketClient::Result CSocketClient::Send(const char* data, size_t length) {
    if (m_socket >= 0 && PeerClosed()) Close();
    if (m_socket < 0 && !Connect()) return m_cancelled ? Result::Cancelled : Result::ConnectFailed;
    size_t done = 0;
    while (done < length) {
        // The kernel may take only part: if 600 of 1000 bytes go, the next round sends the 400
        // from offset 600.
        ssize_t n = send(m_socket, data + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // There is no time limit here: a server that stops reading holds the sender until it is
        // cancelled.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, -1)) continue;
        Close();
        return m_cancelled ? Result::Cancelled : Result::SendFailed;
    }
    return Result::Sent;
}

}  // namespace dovlog
