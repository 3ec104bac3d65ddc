/*
 * Runs a scripted STUN server on four UDP sockets over two loopback addresses, with optional
 * relaying for allocations. One thread polls the sockets, records each datagram that arrives on
 * them and answers it as the script says, while tests change the script, send datagrams and wait
 * from their own threads. The script, the record, the relays and the counters are shared under
 * m_mutex, and m_cv announces progress. An eventfd interrupts the poll when a test waits for
 * idleness, a relay port opens or the destructor stops the thread.
 */
#include "testing/stunserver/StunServerDouble.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/pool.h"

namespace lumavo::doubles {

namespace {

// The index works as two bits: bit 1 picks the address, bit 0 one of the two sockets on it.
// answer_binding relies on this order when it flips bits to choose the answering socket.
constexpr const char* kIps[4] = {"127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2"};
constexpr uint32_t kTsxWordSeven = 7;

int open_socket(const char* ip, sockaddr_in* out) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("stun double: socket");
    // The port stays 0, so the system chooses one at bind; getsockname below reads it back for the
    // caller.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("stun double: bind");
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *out = a;
    return fd;
}

// A pool for one message of the codec.
class MessagePool {
public:
    MessagePool() {
        pj_caching_pool_init(&m_cp, 0);
        m_pool = pj_pool_create(m_cp.factory, "stundouble", 2048, 2048);
    }
    // The pool goes back before the factory it came from is destroyed. Messages built or decoded
    // in it end here too, so results must be copied out first, as encode does.
    ~MessagePool() {
        pj_pool_release(m_pool);
        pj_caching_pool_destroy(&m_cp);
    }
    // A copy would release the same pool twice.
    MessagePool(const MessagePool&) = delete;
    MessagePool& operator=(const MessagePool&) = delete;
    pj_pool_t* get() { return m_pool; }

private:
    pj_caching_pool m_cp{};
    pj_pool_t* m_pool = nullptr;
};

// Returns an empty vector when the codec fails or the message exceeds 1500 bytes; handle takes an
// empty answer as nothing to send.
std::vector<uint8_t> encode(stun_message* msg) {
    std::vector<uint8_t> out(1500);
    pj_size_t len = 0;
    if (stun_msg_encode(msg, out.data(), out.size(), 0, nullptr, &len) != PJ_SUCCESS) return {};
    out.resize(len);
    return out;
}

// A recorded datagram with its header fields.
StunDatagram make_datagram(int socket, bool inbound, const sockaddr_in& peer,
                           const std::vector<uint8_t>& bytes) {
    StunDatagram d;
    d.time = StunClock::now();
    d.socket = socket;
    d.inbound = inbound;
    d.peer = peer;
    d.bytes = bytes;
    if (bytes.size() >= 20) {
        d.type = static_cast<uint16_t>((bytes[16] << 8) | bytes[17]);
        d.magic = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                  (uint32_t{bytes[2]} << 8) | bytes[3];
    }
    return d;
}

std::string client_key(const sockaddr_in& a) {
    return std::to_string(ntohl(a.sin_addr.s_addr)) + ":" + std::to_string(ntohs(a.sin_port));
}

void add_addr(pj_pool_t* pool, stun_message* msg, int type, const sockaddr_in& a) {
    stun_msg_add_sockaddr_attr(pool, msg, type, PJ_TRUE, &a, sizeof a);
}

}  // namespace

// Sockets and wake descriptor must exist before the thread starts, because run uses them at once
// and without a lock.
StunServerDouble::StunServerDouble() {
    for (int i = 0; i < 4; ++i) m_fd[i] = open_socket(kIps[i], &m_addr[i]);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

StunServerDouble::~StunServerDouble() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    // The descriptors may be closed only after the join; until then the thread can still poll or
    // read them.
    m_thread.join();
    for (int fd : m_fd) ::close(fd);
    for (auto& [key, relay] : m_relays) ::close(relay.fd);
    ::close(m_wake);
}

// Needs no lock, as the addresses are fixed before the thread starts. The index must be 0 to 3 and
// is not checked.
std::string StunServerDouble::ip(int socket) const {
    return kIps[socket];
}

uint16_t StunServerDouble::port(int socket) const {
    return ntohs(m_addr[socket].sin_port);
}

// Counting starts afresh with each script, so its first allocation takes the first relay port and
// a known transaction id counts as new. The record and open relays stay.
void StunServerDouble::set_script(const StunScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
    m_allocates = 0;
    m_transmissions.clear();
}

// Must be called without m_mutex held, since send_raw takes it.
void StunServerDouble::send_data_indication(int socket, const sockaddr_in& to,
                                            const sockaddr_in& peer,
                                            const std::vector<uint8_t>& data) {
    MessagePool pool;
    stun_message* msg = nullptr;
    stun_msg_create(pool.get(), STUN_DATA_INDICATION, STUN_MAGIC, nullptr, &msg);
    add_addr(pool.get(), msg, STUN_ATTR_REMOTE_ADDR, peer);
    stun_msg_add_binary_attr(pool.get(), msg, STUN_ATTR_DATA, data.data(),
                             static_cast<unsigned>(data.size()));
    send_raw(socket, to, encode(msg));
}

void StunServerDouble::send_raw(int socket, const sockaddr_in& to,
                                const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    send_locked(socket, to, bytes);
}

// The caller holds m_mutex. Sending and recording under one lock keeps the record in step with the
// order of sending.
void StunServerDouble::send_locked(int socket, const sockaddr_in& to,
                                   const std::vector<uint8_t>& bytes) {
    ::sendto(m_fd[socket], bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    m_record.push_back(make_datagram(socket, false, to, bytes));
}

// Returns once the thread has made a full pass that began after this call, so datagrams already in
// the socket buffers have been handled. Tickets let callers share a pass: if two hold tickets 1
// and 2, a pass that read 2 releases both.
void StunServerDouble::wait_idle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t ticket = ++m_idle_asked;
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_cv.wait(lock, [&] { return m_idle_done >= ticket || m_stop; });
}

// Counts the whole record since the last clear, not just new arrivals, and returns false on
// time-out. As handle keeps the lock until it has answered, a datagram seen here has already had
// its scripted answer sent.
bool StunServerDouble::wait_received(uint16_t type, size_t count,
                                     std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] {
        size_t n = 0;
        for (const StunDatagram& d : m_record)
            if (d.inbound && d.type == type) ++n;
        return n >= count;
    });
}

std::vector<StunDatagram> StunServerDouble::datagrams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
}

size_t StunServerDouble::received(uint16_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const StunDatagram& d : m_record)
        if (d.inbound && d.type == type) ++n;
    return n;
}

size_t StunServerDouble::sent(uint16_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const StunDatagram& d : m_record)
        if (!d.inbound && d.type == type) ++n;
    return n;
}

void StunServerDouble::clear_record() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.clear();
}

// Each pass rebuilds the poll list, so relays opened in the last pass are included. The order is
// wake, ticket, drain, report: reporting a ticket read after the drain could release a waiter
// whose datagrams were not yet handled.
void StunServerDouble::run() {
    for (;;) {
        std::vector<pollfd> fds;
        for (int i = 0; i < 4; ++i) fds.push_back(pollfd{m_fd[i], POLLIN, 0});
        fds.push_back(pollfd{m_wake, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [key, relay] : m_relays) fds.push_back(pollfd{relay.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        uint64_t counter;
        (void)!::read(m_wake, &counter, sizeof counter);  // before the ticket: no wake is lost
        uint64_t ticket;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
            ticket = m_idle_asked;  // datagrams delivered before this ask are in the buffers now
        }
        // Runs without the lock because handle takes m_mutex itself for each datagram; the relays
        // below are read with it held.
        for (int i = 0; i < 4; ++i) drain(i);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [key, relay] : m_relays) relay_inbound(relay);
            m_idle_done = ticket;
        }
        m_cv.notify_all();
    }
    // Releases wait_idle callers, whose condition also accepts m_stop.
    m_cv.notify_all();
}

// Reads until the non-blocking socket has nothing left. An empty datagram gives 0, not an error,
// and is handled like the others.
void StunServerDouble::drain(int socket) {
    for (;;) {
        std::vector<uint8_t> buf(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd[socket], buf.data(), buf.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        buf.resize(static_cast<size_t>(n));
        handle(socket, from, buf);
    }
}

// Holds m_mutex throughout, so the helpers called from here must not lock it again. Recording
// comes before the script's checks, so tests also see datagrams that get no answer.
void StunServerDouble::handle(int socket, const sockaddr_in& from,
                              const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const StunDatagram d = make_datagram(socket, true, from, bytes);
    m_record.push_back(d);
    m_cv.notify_all();
    if (m_script.silent || bytes.size() < 20) return;
    const std::string tsx(bytes.begin() + 4, bytes.begin() + 16);
    // Transmissions are counted per transaction id. With answer_transmission 3, the first two
    // copies of a request go unanswered, the third is answered and the fourth is not; 0 answers
    // them all. Send indications pass the same test before they are forwarded.
    const int transmission = ++m_transmissions[tsx];
    if (m_script.answer_transmission != 0 && transmission != m_script.answer_transmission) return;

    if (d.type == STUN_SEND_INDICATION && m_script.relay) {
        forward_send_indication(from, bytes);
        return;
    }
    int from_socket = socket;
    std::vector<uint8_t> answer;
    if (d.type == STUN_BINDING_REQUEST)
        answer = answer_binding(socket, from, bytes, &from_socket);
    else if (d.type == STUN_ALLOCATE_REQUEST)
        answer = answer_allocate(socket, from, bytes);
    // Silence is looked up for the socket that would answer, which a change request can make
    // different from the one that received.
    if (answer.empty() || m_script.socket_silent[from_socket]) return;
    if (m_script.rewrite_tsx_id) {
        answer[12] = kTsxWordSeven;  // the id's words lie in memory order, least significant first
        answer[13] = answer[14] = answer[15] = 0;
    }
    for (int i = 0; i < m_script.copies; ++i) send_locked(from_socket, from, answer);
}

std::vector<uint8_t> StunServerDouble::answer_binding(int socket, const sockaddr_in& from,
                                                      const std::vector<uint8_t>& bytes,
                                                      int* from_socket) {
    MessagePool pool;
    stun_message* req = nullptr;
    if (stun_msg_decode(pool.get(), bytes.data(), bytes.size(), STUN_IS_DATAGRAM, &req, nullptr,
                        nullptr) != PJ_SUCCESS)
        return {};
    auto* change = reinterpret_cast<stun_uint_attr*>(
        stun_msg_find_attr(req, STUN_ATTR_CHANGE_REQUEST, 0));
    // Flag 4 flips bit 1 of the socket index (address) and flag 2 flips bit 0 (port). A request at
    // socket 0 with both set is answered from socket 3. A change the script refuses gets no answer
    // at all, not an error.
    const unsigned flags = change ? change->value : 0;
    if ((flags & 4) && !m_script.answer_change_address) return {};
    if ((flags & 2) && !m_script.answer_change_port) return {};
    *from_socket = socket ^ ((flags & 4) ? 2 : 0) ^ ((flags & 2) ? 1 : 0);

    stun_message* res = nullptr;
    // Error, mapped address and changed address all go by the answering socket. An error of 0
    // makes a success response, and without a scripted mapping the client sees its own source
    // address.
    const int error = m_script.binding_error[*from_socket];
    stun_msg_create_response(pool.get(), req, static_cast<unsigned>(error), nullptr, &res);
    if (error == 0) {
        const sockaddr_in mapped = m_script.mapped[*from_socket].value_or(from);
        add_addr(pool.get(), res, STUN_ATTR_MAPPED_ADDR, mapped);
        if (req->hdr.magic == STUN_MAGIC) add_addr(pool.get(), res, STUN_ATTR_XOR_MAPPED_ADDR, mapped);
        if (m_script.changed_address)
            add_addr(pool.get(), res, STUN_ATTR_CHANGED_ADDR, m_addr[*from_socket ^ 3]);
    }
    return encode(res);
}

std::vector<uint8_t> StunServerDouble::answer_allocate(int socket, const sockaddr_in& from,
                                                       const std::vector<uint8_t>& bytes) {
    MessagePool pool;
    stun_message* req = nullptr;
    if (stun_msg_decode(pool.get(), bytes.data(), bytes.size(), STUN_IS_DATAGRAM, &req, nullptr,
                        nullptr) != PJ_SUCCESS)
        return {};
    stun_message* res = nullptr;
    stun_msg_create_response(pool.get(), req, static_cast<unsigned>(m_script.allocate_error),
                             nullptr, &res);
    if (m_script.allocate_error == 0) {
        add_addr(pool.get(), res, STUN_ATTR_MAPPED_ADDR, m_script.mapped[socket].value_or(from));
        sockaddr_in relay = m_addr[socket];
        // Without real relaying, successive allocations walk through the scripted ports and then
        // repeat the last: 5000 and 5001 give 5000, 5001, 5001. An empty list leaves the server
        // socket's own address.
        const std::vector<uint16_t>& ports = m_script.relay_ports;
        if (m_script.relay)
            relay = relay_for(socket, from).addr;
        else if (!ports.empty())
            relay.sin_port = htons(ports[std::min(m_allocates, ports.size() - 1)]);
        ++m_allocates;
        add_addr(pool.get(), res, STUN_ATTR_RELAY_ADDR, relay);
        if (m_script.lifetime) stun_msg_add_uint_attr(pool.get(), res, STUN_ATTR_LIFETIME, 600);
    }
    return encode(res);
}

// The caller holds m_mutex. A client that allocates again gets its existing port back, still tied
// to the server socket of its first request.
StunServerDouble::Relay& StunServerDouble::relay_for(int socket, const sockaddr_in& client) {
    Relay& relay = m_relays[client_key(client)];
    if (relay.fd < 0) {
        relay.fd = open_socket("127.0.0.1", &relay.addr);
        relay.server_socket = socket;
        relay.client = client;
        uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);  // the loop polls the new port from now on
    }
    return relay;
}

// The payload leaves from the client's relay port, so the peer sees the relayed address as its
// source. Indications from a client without an allocation, or lacking the peer address or data,
// are dropped.
void StunServerDouble::forward_send_indication(const sockaddr_in& from,
                                               const std::vector<uint8_t>& bytes) {
    auto it = m_relays.find(client_key(from));
    if (it == m_relays.end()) return;
    MessagePool pool;
    stun_message* ind = nullptr;
    if (stun_msg_decode(pool.get(), bytes.data(), bytes.size(), STUN_IS_DATAGRAM, &ind, nullptr,
                        nullptr) != PJ_SUCCESS)
        return;
    auto* remote = reinterpret_cast<stun_sockaddr_attr*>(
        stun_msg_find_attr(ind, STUN_ATTR_REMOTE_ADDR, 0));
    auto* data = reinterpret_cast<stun_binary_attr*>(stun_msg_find_attr(ind, STUN_ATTR_DATA, 0));
    if (remote == nullptr || data == nullptr) return;
    ::sendto(it->second.fd, data->data, data->length, 0,
             reinterpret_cast<const sockaddr*>(&remote->sockaddr.ipv4), sizeof(sockaddr_in));
}

// The caller holds m_mutex, which send_locked needs. Each peer datagram is wrapped in a data
// indication that names the peer and goes to the client from the server socket it allocated on.
// The record shows that indication, not the peer's raw datagram.
void StunServerDouble::relay_inbound(Relay& relay) {
    for (;;) {
        std::vector<uint8_t> buf(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(relay.fd, buf.data(), buf.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        buf.resize(static_cast<size_t>(n));
        MessagePool pool;
        stun_message* msg = nullptr;
        stun_msg_create(pool.get(), STUN_DATA_INDICATION, STUN_MAGIC, nullptr, &msg);
        add_addr(pool.get(), msg, STUN_ATTR_REMOTE_ADDR, from);
        stun_msg_add_binary_attr(pool.get(), msg, STUN_ATTR_DATA, buf.data(),
                                 static_cast<unsigned>(buf.size()));
        send_locked(relay.server_socket, relay.client, encode(msg));
    }
}

}  // namespace lumavo::doubles
