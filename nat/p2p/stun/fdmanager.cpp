/*
 * Keeps STUN clients alive for the application's sockets and routes received datagrams to them.
 * Each kept client belongs to one descriptor and one server address, and lookups use that pair.
 * ParseStunPacket classifies a datagram on the caller's thread and may queue a copy; the packet
 * thread then looks the client up again and lets it process the copy. The keep-alive thread walks
 * the same table through snapshots. Table, queue, server addresses and ICE slots share m_lock,
 * while starting clients, stopping listeners and joining threads happen outside it. Until
 * Initialize has run there are no service threads and ParseStunPacket answers 4.
 */
#include "nat/p2p/stun/fdmanager.h"

#include <arpa/inet.h>

#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_localhost.h"
#include "nat/p2p/stun/pellam_log.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "nat/p2p/stun/pellam_timecheck.h"
#include "pj/init.h"
#include "pj/log.h"

namespace {

// The port in host byte order, or 0 when the local address can't be read. The callers use it in
// log lines, so 0 does not stop an add or a delete.
uint16_t local_port(int fd) {
    sockaddr_in a{};
    return pellam_socket_local_address(fd, &a) == 0 ? ntohs(a.sin_port) : 0;
}

// The server text of a record, read within its 20 bytes.
std::string server_ip(const StunServerAddr& s) {
    // strnlen stops at the end of the array, so a 20-byte text without a terminator is still read
    // within bounds.
    return std::string(s.ip, strnlen(s.ip, sizeof s.ip));
}

// The address is compared as text, so a client matches when the caller spells the server the way
// it was spelled when added.
bool client_is_for(const stimanager& c, const std::string& ip, uint16_t port) {
    return c.GetServerIp() == ip && c.GetServerPort() == port;
}

}  // namespace

// The object lives on the heap and is not deleted, so no static destructor tears it down at
// process exit while other threads may still use it. The first call constructs it, and the
// language makes that construction happen once even when threads race.
fdmanager& pellam_manager() {
    static fdmanager* manager = new fdmanager;
    return *manager;
}

fdmanager::~fdmanager() {
    DeInitialize();
}

// Brings up logging, the pj layer and the local host address before or alongside the threads that
// depend on them. Returns 0 at once when already running, so the new level is then ignored.
int fdmanager::Initialize(int level) {
    if (m_running.load()) return 0;
    {
        // Clients added while the manager was stopped are dropped here; the default client and the
        // servers set earlier stay.
        commonLib::ScopedLock guard(m_lock);
        m_table.clear();
    }
    // The log is set up once per manager. After a DeInitialize, a further Initialize with another
    // level passes it to the pj log level alone.
    if (!m_log_ready) {
        pellam_log_setup("pellam_log", "pellam", level);
        m_log_ready = true;
    }
    m_keep_alive_thread = m_packet_thread = nullptr;
    pj_log_set_level(level);
    pj_log_set_log_func(&pellam_log_sink);
    pj_init();
    errno_init();
    pellam_log_info("PELLAM Initialize success!");
    pellam_register_this_thread();
    // Must come before the thread starts: both loops test the flag first and would exit
    // immediately if it were still false.
    m_running.store(true);
    pellam::set_local_host_address(pellam::find_local_host_address());
    m_keep_alive_thread = pellam_thread_start(&fdmanager::KeepAliveThreadFun, this);
    m_packet_thread = pellam_thread_start(&fdmanager::ParseStunPacketThreadFun, this);
    return 0;
}

// Shuts down in a fixed order: threads, then ICE listeners, then clients, then the pj layer. The
// destructor calls it too, so it has to tolerate being called twice.
void fdmanager::DeInitialize() {
    // The flag and both thread pointers are clear before the first Initialize and after a finished
    // shutdown, so there is nothing to undo.
    if (!m_running.load() && m_keep_alive_thread == nullptr && m_packet_thread == nullptr) return;
    pellam_register_this_thread();
    pellam_timecheck timecheck("DeInitialize");
    pellam_log_info("before DeInitialize");
    // The flag is cleared before the event is set, so the packet thread finds it false once it has
    // been woken. The keep-alive thread has no event and notices after its current pass and sleep.
    m_running.store(false);
    m_event.set();  // the packet thread notices the stop at once
    // The joins happen without m_lock, because both loops take that lock for their snapshots and a
    // join under it could wait for ever.
    if (m_keep_alive_thread != nullptr) pellam_thread_join(m_keep_alive_thread);
    if (m_packet_thread != nullptr) pellam_thread_join(m_packet_thread);
    m_keep_alive_thread = m_packet_thread = nullptr;
    pellam_log_info("end DeInitialize");
    // These locals take over the shared state by swap, so the lock is held just for the swaps and
    // the destructors run after it is released.
    std::multimap<uint32_t, std::shared_ptr<stimanager>> table;
    std::shared_ptr<stimanager> default_client;
    std::deque<std::shared_ptr<msg_buffer>> queue;
    std::shared_ptr<IceListener> slots[IceListener::kSlots];
    {
        commonLib::ScopedLock guard(m_lock);
        for (int i = 0; i < IceListener::kSlots; ++i) slots[i].swap(m_slots[i]);
        default_client.swap(m_default_client);
        table.swap(m_table);
        queue.swap(m_queue);
        m_default_server = pellam::ServerRef{};
        m_media_server = pellam::ServerRef{};
    }
    // Stop can wait for a worker thread, which is another reason to have moved the listeners out
    // of the slots first.
    for (auto& slot : slots)
        if (slot) slot->Stop();  // no ICE worker outlives its client
    for (auto& slot : slots) slot.reset();
    table.clear();  // clients end here, outside the lock, before the pj layer stops
    default_client.reset();
    pellam::set_last_nat_type(0);
    pj_shutdown();
}

// Replaces the default server and its client. Returns -1 for a null ip as well as for an unchanged
// address; the third argument is ignored.
int fdmanager::SetDefaultStunAddr(const char* ip, uint16_t port, uint16_t) {
    if (ip == nullptr) return -1;
    pellam_timecheck timecheck("SetDefaultStunAddr");
    {
        commonLib::ScopedLock guard(m_lock);
        // Both parts must match to count as unchanged: the same ip with a different port builds a
        // new client.
        if (m_default_server.ip == ip && m_default_server.port == port) return -1;
    }
    pellam_log_info("SetDefaultStunAddr %s:%d", ip, port);
    // The new client is set up before the lock is taken again, so other threads keep getting the
    // old one from DefaultClient meanwhile.
    auto client = std::make_shared<stimanager>();
    if (client->SetServer(ip, port, 0, pellam::local_host_address().c_str()) == 1)
        client->StartWithoutSocket(port, 0);
    std::shared_ptr<stimanager> old;
    {
        commonLib::ScopedLock guard(m_lock);
        old.swap(m_default_client);
        m_default_client = client;
        m_default_server = pellam::ServerRef{ip, port};
    }
    return 0;  // the old client ends with `old`, outside the lock
}

// Just records the address; no client is created for it. A null ip is stored as an empty text, and
// the result is 1 in every case.
int fdmanager::SetDefaultMediaStun(const char* ip, uint16_t port, uint16_t) {
    commonLib::ScopedLock guard(m_lock);
    m_media_server = pellam::ServerRef{ip ? ip : "", port};
    return 1;
}

// Creates and starts one client per server that is not yet kept for fd. Servers already kept and
// clients that fail to start are skipped without ending the loop: with three servers, one already
// kept and one failing, the result is 1.
int fdmanager::AddMultiKeepAlivePort(int fd, const StunServerAddr* servers, int count) {
    if (fd == -1) {
        pellam_log_error("AddKeepAlivePort fd is -1,wrong arg?");
        return 0;
    }
    if (servers == nullptr || count <= 0) return 0;
    pellam_timecheck timecheck("AddKeepAlivePort");
    const uint16_t port_of_fd = local_port(fd);
    // One copy of the table serves the whole loop, so m_lock is not held while clients are being
    // started.
    const pellam::ClientSnapshot snapshot = Snapshot();
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const std::string ip = server_ip(servers[i]);
        const uint16_t port = servers[i].port;
        if (pellam::find_client(snapshot, fd, {ip, port})) {
            pellam_log_warn("KeepAlive add [%d] the local port is %d ,sturn ip:%s:%d  alredy exsist!",
                            fd, port_of_fd, ip.c_str(), port);
            continue;
        }
        auto client = std::make_shared<stimanager>();
        // The two calls report success differently: SetServer with 1, Start with PJ_SUCCESS. If
        // either fails the client is not put in the table and ends with this iteration.
        if (client->SetServer(ip.c_str(), port, 0, pellam::local_host_address().c_str()) != 1 ||
            client->Start(fd, nullptr, port, 0) != PJ_SUCCESS)
            continue;
        {
            commonLib::ScopedLock guard(m_lock);
            // Inserted after Start succeeded, so the keep-alive thread does not meet a client that
            // is still being set up. The multimap lets one descriptor hold several servers;
            // Snapshot casts the key back to int.
            m_table.emplace(static_cast<uint32_t>(fd), client);
        }
        ++added;
        pellam_log_detail("KeepAlive  add[%d] the local port is %d ,sturn ip:%s:%d successed! ", fd,
                          port_of_fd, ip.c_str(), port);
    }
    return added;
}

// Removes every client of fd, whatever its server. An fd that is not in the table gives an empty
// range, and the result is 0 either way.
int fdmanager::DelKeepAlivePort(int fd) {
    pellam_timecheck timecheck("DelKeepAlivePort");
    const uint16_t port_of_fd = local_port(fd);
    commonLib::ScopedLock guard(m_lock);
    auto range = m_table.equal_range(static_cast<uint32_t>(fd));
    for (auto it = range.first; it != range.second; ++it) {
        pellam_log_warn("KeepAlive del [%d], local port :%d stun server : %s:%d ", fd, port_of_fd,
                        it->second->GetServerIp().c_str(), it->second->GetServerPort());
        it->second->DetachSocket();  // a snapshot may still hold it; the application closes fd next
    }
    m_table.erase(range.first, range.second);
    return 0;
}

// Removes the clients of fd that belong to one server and leaves its other servers running. The
// result is 0 even when nothing matched; the log line tells the difference.
int fdmanager::DelMultiKeepAlivePort(int fd, const StunServerAddr* server) {
    pellam_register_this_thread();
    if (server == nullptr) return 0;
    const uint16_t port_of_fd = local_port(fd);
    const std::string ip = server_ip(*server);
    commonLib::ScopedLock guard(m_lock);
    int erased = 0;
    auto range = m_table.equal_range(static_cast<uint32_t>(fd));
    for (auto it = range.first; it != range.second;) {
        if (client_is_for(*it->second, ip, server->port)) {
            pellam_log_info("KeepAlive del [%d],  local_port:%d stun server : %s:%d", fd, port_of_fd,
                            ip.c_str(), server->port);
            // Detached before it is erased, since a snapshot held by a service thread can keep the
            // client alive after this and the application may close fd.
            it->second->DetachSocket();
            // erase returns the following element, so the iterator moves on here and the other
            // branch advances it itself. Erasing from a multimap leaves range.second valid.
            it = m_table.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    if (erased == 0)
        pellam_log_warn("KeepAlive del [%d] , local_port:%d stun server : %s:%d failed ,the fd not exsist",
                        fd, port_of_fd, ip.c_str(), server->port);
    return 0;
}

// Tells the application what a received datagram was and passes on what the clients need. 0 means
// it was not taken: bad arguments, not STUN, too long, or no client for this fd and sender.
// Decoding happens on the calling thread, the remaining work on the packet thread.
int fdmanager::ParseStunPacket(int fd, char* data, int* length, const sockaddr_in* from,
                               int* from_length, int reserved) {
    pellam_register_this_thread();
    if (!m_running.load()) return 4;
    if (data == nullptr || length == nullptr || from == nullptr || *length <= 0) return 0;
    pellam_timecheck timecheck("ParseStunPacket");
    const int kept_length = *length;
    // The limit is the queue buffer's 1500 bytes, which keeps the memcpy below in bounds: 1500
    // bytes pass, 1501 return 0 before any decoding.
    if (kept_length > static_cast<int>(sizeof msg_buffer::data)) return 0;
    const auto* bytes = reinterpret_cast<const pj_uint8_t*>(data);
    // Done before the table is copied, so ordinary media packets on the same socket don't pay for
    // a snapshot.
    if (!client_is_stun(bytes, static_cast<pj_size_t>(kept_length))) return 0;
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from->sin_addr, ip, sizeof ip);
    // The sender has to be the client's server, so STUN from another address on the same fd is not
    // taken. The shared pointer keeps the client alive through decoding even if the application
    // removes it meanwhile.
    std::shared_ptr<stimanager> client =
        pellam::find_client(Snapshot(), fd, {ip, ntohs(from->sin_port)});
    if (!client) {
        pellam_log_error("ParseStunPacket fd = %d,can't find fd_object in fdmanager!", fd);
        return 0;
    }
    pj_size_t out_len = static_cast<pj_size_t>(kept_length);
    // Input and output are the same buffer, so an indication is unpacked in place and the caller
    // finds the result in data, with its new size in *length.
    const int klass = client_decode_packet(client->client(), bytes,
                                           static_cast<pj_size_t>(kept_length),
                                           reinterpret_cast<pj_uint8_t*>(data), &out_len);
    if (klass == stimanager::kIndication) *length = static_cast<int>(out_len);
    if (klass == stimanager::kAllocateOk || klass == stimanager::kBinding ||
        klass == stimanager::kAllocateError) {
        auto buffer = std::make_shared<msg_buffer>();  // these classes leave data as it was
        std::memcpy(buffer->data, data, static_cast<size_t>(kept_length));
        buffer->length = kept_length;
        buffer->from = *from;
        // Without a length from the caller, the size of an IPv4 socket address is used.
        buffer->from_length = from_length ? *from_length : static_cast<int32_t>(sizeof *from);
        buffer->fd = fd;
        buffer->reserved = reserved;
        commonLib::ScopedLock guard(m_lock);
        // With 1024 datagrams waiting, the new one is dropped and the older ones stay. The caller
        // still gets the class, so the drop shows just in the log.
        if (m_queue.size() >= kQueueLimit) {
            pellam_log_error("ParseStunPacket fd = %d, queue full, datagram dropped", fd);
        } else {
            m_queue.push_back(std::move(buffer));
            m_event.set();
        }
    }
    return klass;
}

// Copies the table under the lock so that callers can work on the clients without it. Each entry
// shares ownership, and changes made to the table afterwards don't show in the copy.
pellam::ClientSnapshot fdmanager::Snapshot() {
    commonLib::ScopedLock guard(m_lock);
    pellam::ClientSnapshot snapshot;
    snapshot.reserve(m_table.size());
    for (const auto& [fd, client] : m_table) snapshot.push_back({static_cast<int>(fd), client});
    return snapshot;
}

// Returned by value, so the reference is taken under the lock and the client outlives a
// replacement by SetDefaultStunAddr for as long as the caller holds it.
std::shared_ptr<stimanager> fdmanager::DefaultClient() {
    commonLib::ScopedLock guard(m_lock);
    return m_default_client;
}

pellam::ServerRef fdmanager::DefaultServer() {
    commonLib::ScopedLock guard(m_lock);
    return m_default_server;
}

pellam::ServerRef fdmanager::MediaServer() {
    commonLib::ScopedLock guard(m_lock);
    return m_media_server;
}

std::size_t fdmanager::QueuedCount() {
    commonLib::ScopedLock guard(m_lock);
    return m_queue.size();
}

// Plain function entry for the thread; self is the manager that Initialize passed in.
unsigned fdmanager::KeepAliveThreadFun(void* self) {
    static_cast<fdmanager*>(self)->KeepAliveLoop();
    return 0;
}

unsigned fdmanager::ParseStunPacketThreadFun(void* self) {
    static_cast<fdmanager*>(self)->PacketLoop();
    return 0;
}

void fdmanager::KeepAliveLoop() {
    pellam_register_this_thread();
    pellam_log_info("KeepAlive thread started!");
    pellam_register_thread("KeepAliveThreadFun");
    while (m_running.load()) {
        {
            // The inner block ends the snapshot before the sleep, so a client removed during the
            // pass can be freed then and not 50 ms later.
            pellam::ClientSnapshot snapshot = Snapshot();
            for (pellam::ClientEntry& e : snapshot) e.client->OnTimer();
        }
        // The pause follows the work, so the time between two passes is 50 ms plus however long
        // the timers took.
        pellam::clock().sleep_ms(kKeepAlivePassMsec);
    }
    pellam_log_error("KeepAlive thread exit now!");
}

// Hands queued datagrams to their clients in arrival order. It empties the queue after each
// wake-up, so one event can cover many datagrams.
void fdmanager::PacketLoop() {
    pellam_register_this_thread();
    pellam_log_info("ParseStunPacket thread started!");
    pellam_register_thread("ParseStunPacketThreadFun");
    while (m_running.load()) {
        // The result is not looked at: after a signal or after 1000 ms the queue is checked either
        // way, and then the running flag.
        m_event.wait(kPacketWaitMsec);
        for (;;) {
            std::shared_ptr<msg_buffer> buffer;
            pellam::ClientSnapshot snapshot;
            {
                commonLib::ScopedLock guard(m_lock);
                if (m_queue.empty()) break;
                // The datagram leaves the queue under the lock and is processed after it is
                // released, so ParseStunPacket can go on queueing meanwhile.
                buffer = m_queue.front();
                m_queue.pop_front();
            }
            // Taken anew for each datagram, so one whose client was removed after queueing finds
            // no match and is dropped without a log line.
            snapshot = Snapshot();
            char ip[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &buffer->from.sin_addr, ip, sizeof ip);
            std::shared_ptr<stimanager> client =
                pellam::find_client(snapshot, buffer->fd, {ip, ntohs(buffer->from.sin_port)});
            if (client)
                client->ProcessStunPacket(buffer->data, buffer->length, &buffer->from,
                                          buffer->from_length, buffer->fd, buffer->reserved);
        }
    }
    pellam_log_error("ParseStunPacketThreadFun thread exit now!");
}

// Puts a fresh listener into a slot, replacing whatever is there. If opening fails the slot stays
// empty and the result is -1.
int fdmanager::ListenForICE(int port, int index, int controlling) {
    if (index < 0 || index >= IceListener::kSlots) {
        pellam_log_error("ListenForICE index %d refused", index);
        return -1;
    }
    pellam_register_this_thread();
    pellam_timecheck timecheck("ListenForICE");
    std::shared_ptr<IceListener> old;
    {
        commonLib::ScopedLock guard(m_lock);
        old.swap(m_slots[index]);
    }
    // The old listener is stopped before the new one opens, because both may want the same port
    // and the old socket would still hold it.
    if (old) old->Stop();
    old.reset();
    std::shared_ptr<IceListener> listener =
        IceListener::Open(port, index, controlling != 0, DefaultServer());
    if (!listener) return -1;
    commonLib::ScopedLock guard(m_lock);
    m_slots[index] = listener;
    return 1;
}

// Ends the listener but leaves the object in its slot, where ListenForICE or DeInitialize later
// removes it. A test on it is refused once its socket is closed. The result is 1 even for a wrong
// index or an empty slot.
int fdmanager::StopListenForICE(int index) {
    pellam_timecheck timecheck("StopListenForICE");
    if (index < 0 || index >= IceListener::kSlots) {
        pellam_log_error("StopListenForICE index %d refused", index);
        return 1;
    }
    std::shared_ptr<IceListener> listener;
    {
        commonLib::ScopedLock guard(m_lock);
        listener = m_slots[index];
    }
    if (listener) listener->Stop();
    return 1;
}

// Finds the listener and lets it run the checks. The local shared pointer keeps it alive if
// another thread replaces the slot during the call. Nothing is returned, so a refusal shows in the
// log.
void fdmanager::RunICEConnectivityTest(const StunCandidate* const candidates[6], int index,
                                       int timeout_ms) {
    pellam_register_this_thread();
    pellam_timecheck timecheck("RunICEConnectivityTestPre");
    std::shared_ptr<IceListener> listener;
    if (index >= 0 && index < IceListener::kSlots) {
        commonLib::ScopedLock guard(m_lock);
        listener = m_slots[index];
    }
    if (!listener) {
        pellam_log_error("RunICEConnectivityTest index %d refused: no listener", index);
        return;
    }
    listener->RunTest(candidates, index, timeout_ms);
}
