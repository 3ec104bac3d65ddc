/*
 * The constructor claims the socket of a class and starts one thread on it; a construction that
 * fails part way leaves m_listener at -1 and no thread. That thread sits in Run and hands each
 * accepted connection to Serve, which puts decoded messages on m_queue under m_mutex.
 * WaitForMessage takes them from there on the caller's thread. m_wakeFd carries the destructor's
 * stop request into the poll.
 */
#include "platform/ipc/ClassReceiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/ipc/ClassSocket.h"

namespace lumavo::ipc {
namespace {

constexpr int kPacketWaitMs = 1000;

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy fits because ClassSocketPath refuses paths that leave no room in sun_path for the
    // closing zero.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when a receiver answers on `path`.
bool SomeoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const int result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // On a non-blocking Unix socket EAGAIN means the backlog is full, so a receiver exists; a file
    // with no listener gives ECONNREFUSED. A live receiver sees this probe as an empty connection:
    // recv returns 0 there and DecodeMessage refuses it.
    const bool listening = result == 0 || errno == EAGAIN;
    ::close(probe);
    return listening;
}

bool SameUser(int client) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof(peer) && peer.uid == ::getuid();
}

}  // namespace

ClassReceiver::ClassReceiver(const std::string& className) {
    const std::optional<std::string> folder = RuntimeFolder();
    if (!folder) return;
    const std::optional<std::string> path = ClassSocketPath(*folder, className);
    if (!path) return;
    const sockaddr_un address = AddressOf(*path);
    if (SomeoneListens(address)) return;
    ::unlink(path->c_str());

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(fd);
        ::unlink(path->c_str());
        return;
    }
    m_path = *path;
    m_listener = fd;
    // The thread starts last because Run reads m_listener and m_wakeFd without a lock.
    m_thread = std::thread([this] { Run(); });
}

ClassReceiver::~ClassReceiver() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
        // The descriptors are closed only after the join, since Run still polls them. A client
        // being served can hold the join up for about kPacketWaitMs.
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void ClassReceiver::Run() {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Serve(client);
                ::close(client);
            }
        }
    }
}

void ClassReceiver::Serve(int client) {
    if (!SameUser(client)) return;
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, kPacketWaitMs) != 1) return;
    uint8_t packet[kPacketSize + 1];
    // MSG_TRUNC makes recv return the packet's real length, so a 30-byte packet gives 30 and fails
    // DecodeMessage's size check instead of being cut to fit.
    const ssize_t got = ::recv(client, packet, sizeof(packet), MSG_TRUNC);
    if (got < 0) return;
    const std::optional<WindowMessage> message = DecodeMessage(packet, static_cast<size_t>(got));
    if (!message) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(*message);
    }
    m_arrived.notify_all();
    ::send(client, &kQueuedReply, 1, MSG_NOSIGNAL);
}

std::optional<WindowMessage> ClassReceiver::WaitForMessage(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); })) return std::nullopt;
    WindowMessage message = m_queue.front();
    m_queue.pop_front();
    return message;
}

size_t ClassReceiver::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

}  // namespace lumavo::ipc
