/*
 * Owns the sockets, one per transport type, and runs the thread that reads from them. Each cycle
 * collects descriptors from the sockets, polls them and lets the sockets handle what was marked,
 * while send looks up the socket by type and works on the caller's thread. Stopping sets the
 * thread's flag and an event, and the loop checks the flag between cycles.
 */
#include "transport/Transport.h"

#include <cerrno>
#include <cstdio>

#include "comlib/ScopedLock.h"

namespace VYNFramework {

Transport::Transport() : m_lister(list_interfaces), m_poll(::poll) {}

Transport::~Transport() {
    // The thread has to be finished first, because cycle calls into the sockets that clear_sockets
    // deletes.
    join();
    clear_sockets();
}

int Transport::add_socket(SocketImplement* socket) {
    comLib::ScopedLock lock(m_mutex);
    if (socket == nullptr) return INVALID_PARAM;
    if (m_sockets.count(socket->get_transtype()) != 0) return REPEAT_SOCKET_TYPE;
    // The unique_ptr is created only after both checks. Created earlier, it would delete a refused
    // socket that still belongs to the caller.
    m_sockets.emplace(socket->get_transtype(), std::unique_ptr<SocketImplement>(socket));
    return SUCCESS;
}

int Transport::clear_sockets() {
    m_sockets.clear();
    return SUCCESS;
}

// The lock covers only the lookup. The returned pointer stays owned by the map and is valid until
// clear_sockets.
SocketImplement* Transport::get_socket(int type) {
    comLib::ScopedLock lock(m_mutex);
    auto it = m_sockets.find(type);
    return it == m_sockets.end() ? nullptr : it->second.get();
}

int Transport::send(const char* data, int length, const char* ip, uint16_t port, int type,
                    bool wrap) {
    auto it = m_sockets.find(type);
    if (it == m_sockets.end()) return UNSUPPORTED_TRANSPORT_TYPE;
    if (!it->second) return NULL_POINTER;
    return it->second->send(data, length, ip, port, wrap);
}

int Transport::get_local_addresses(std::vector<connect_info>& list) {
    for (int type : {UDP, TCP}) {
        auto it = m_sockets.find(type);
        if (it != m_sockets.end()) it->second->get_connect_infos(list);
    }
    return SUCCESS;
}

// Fields of a missing socket keep their previous content. An ip text longer than its field is cut
// and still terminated.
int Transport::get_local_info(AddressInfo& info) {
    comLib::ScopedLock lock(m_mutex);
    if (auto it = m_sockets.find(UDP); it != m_sockets.end()) {
        std::snprintf(info.udp_ip, sizeof info.udp_ip, "%s", it->second->get_local_ip().c_str());
        info.udp_port = it->second->get_local_port();
    }
    if (auto it = m_sockets.find(TCP); it != m_sockets.end()) {
        std::snprintf(info.tcp_ip, sizeof info.tcp_ip, "%s", it->second->get_local_ip().c_str());
        info.tcp_port = it->second->get_local_port();
    }
    return SUCCESS;
}

int Transport::is_network_down() {
    std::vector<InterfaceAddress> list;
    if (!m_lister || !m_lister(list)) return 1;
    return has_network(list) ? 0 : 1;
}

bool Transport::request_stop() {
    // The flag is set before the event, so a loop woken from its back-off already sees the stop.
    // The event does not interrupt a running poll, which can take up to 500 ms to return.
    comLib::Thread::request_stop();
    m_wake.set();
    return true;
}

bool Transport::stop(int wait_ms) {
    request_stop();
    return comLib::Thread::stop(wait_ms);
}

void Transport::set_interface_lister(InterfaceLister lister) {
    m_lister = std::move(lister);
}

// cycle reads m_poll without a lock, so change it only while the thread is not running.
void Transport::set_poll_function(PollFunction poll_function) {
    m_poll = poll_function;
}

void Transport::run(void*) {
    while (is_running()) cycle();
}

// The mutex is released during the poll; otherwise get_socket and the other locking calls could
// wait up to 500 ms. A connection opened meanwhile joins the set in the next cycle.
void Transport::cycle() {
    {
        comLib::ScopedLock lock(m_mutex);
        m_read_set.clear();
        m_highest = 0;
        if (auto it = m_sockets.find(UDP); it != m_sockets.end()) {
            it->second->add_read_fds(m_highest, m_read_set);
        }
        if (auto it = m_sockets.find(TCP); it != m_sockets.end()) {
            it->second->add_listen_fd(m_highest, m_read_set);
            it->second->add_read_fds(m_highest, m_read_set);
        }
    }
    const int ready =
        m_poll(m_read_set.entries(), static_cast<nfds_t>(m_read_set.count()), kWaitMs);
    if (ready < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        m_read_set.clear_marks();
        if (error != EINTR) {
            m_log.error("poll failed,errno:%d", error);
            m_wake.wait(kWaitMs);  // no spinning on a wait that keeps failing
        }
        return;
    }
    if (ready == 0) return;
    comLib::ScopedLock lock(m_mutex);
    if (auto it = m_sockets.find(UDP); it != m_sockets.end()) it->second->on_readable(m_read_set);
    if (auto it = m_sockets.find(TCP); it != m_sockets.end()) {
        // Accepting comes before reading, but a connection accepted here is only in the new map
        // and is first read in a later cycle.
        it->second->on_acceptable(m_read_set);
        it->second->on_readable(m_read_set);
    }
}

}  // namespace VYNFramework
