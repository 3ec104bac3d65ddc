/*
 * Plays four nodes over UDP for a client under test and keeps a record of the traffic. A
 * background thread started by the constructor polls the sockets; each datagram is recorded,
 * decoded and passed on as a request or a response, and the answer is sent at once or queued until
 * it is due. Test threads send through the same encode and transmit steps, directly on their own
 * thread. One non-recursive mutex guards scripts, sessions, stored values, the queue and the
 * record, so code holding it must not call a method that locks. Sockets, ports, ids and names are
 * set before the thread starts and then only read until it has been joined.
 */
#include "testing/supernode/SuperNodeDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ResultCode.h"
#include "node/JsonText.h"
#include "protocol/NodeIdLength.h"

namespace lumavo::doubles {

using VYNFramework::VYNPMessage;

namespace {

// Larger than any UDP payload over IPv4, so a received datagram is not cut short.
constexpr int kReceiveSize = 65536;
constexpr int kEncodeSize = 8192;
const char* const kNames[SuperNodeDouble::kNodeCount] = {"sn-bootstrap", "sn-join-1", "sn-join-2",
                                                         "peer-remote"};

// Binds with port 0, which lets the system pick a free port, and reads the choice back with
// getsockname. Returns -1 on failure, with the descriptor closed and `port` untouched. The socket
// must be non-blocking because Receive reads until nothing is left.
int open_socket(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, SuperNodeDouble::Ip(), &address.sin_addr);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// An encoding that fails or yields no bytes becomes an empty string, which Transmit drops without
// sending or recording it.
std::string encode(VYNPMessage& message) {
    unsigned char buffer[kEncodeSize];
    const int length = message.encode(buffer, sizeof buffer);
    return length > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length))
                      : std::string();
}

bool is_login(uint8_t method) {
    return method == VYNFramework::METHOD_AUTHENTICATE ||
           method == VYNFramework::METHOD_TRY_AUTHENTICATE;
}

// The login answer's JSON with the client's address added when asked.
std::string login_json(const SnAnswer& answer, const std::string& ip, uint16_t port) {
    // JSON text that does not parse goes out unchanged, without the address, so a script can still
    // send malformed text on purpose.
    if (!answer.public_address) return answer.json;
    VYNFramework::JsonDoc doc =
        answer.json.empty() ? VYNFramework::new_json_object()
                            : VYNFramework::parse_json(answer.json.data(), answer.json.size());
    if (!doc) return answer.json;
    cJSON_AddStringToObject(doc.get(), "ip", ip.c_str());
    cJSON_AddNumberToObject(doc.get(), "port", port);
    return VYNFramework::print_json(doc.get());
}

// Bootstrap messages use an id length of their own. For other methods the length is asked for on
// each call, not cached.
int id_length_of(uint8_t method) {
    return method == VYNFramework::METHOD_BOOTSTRAP ? VYNFramework::kBootstrapIdLength
                                                    : VYNFramework::node_id_length();
}

}  // namespace

SuperNodeDouble::SuperNodeDouble() {
    m_ready = true;
    // Ids are consecutive bytes from 0xa0 + 16 * i: node 1 has b0, b1, ... c3. The ranges of
    // neighbouring nodes overlap, but the first byte differs, so the ids stay distinct.
    for (int i = 0; i < kNodeCount; ++i) {
        Node& node = m_nodes[i];
        node.fd = open_socket(&node.port);
        node.name = kNames[i];
        for (int b = 0; b < kIdLength; ++b)
            node.id[b] = static_cast<unsigned char>(0xa0 + i * 16 + b);
        if (node.fd < 0) m_ready = false;
    }
    m_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake_fd < 0) m_ready = false;
    // Started last, because Run reads the descriptors without a lock. It starts even when a socket
    // failed: poll ignores negative descriptors, and the destructor can join in every case.
    m_thread = std::thread([this] { Run(); });
}

SuperNodeDouble::~SuperNodeDouble() {
    {
        // The flag is set before Wake, so the woken thread finds it at the top of its loop. The
        // descriptors are closed only after the join, since the thread may still be polling or
        // sending on them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    for (Node& node : m_nodes) {
        if (node.fd >= 0) close(node.fd);
    }
    if (m_wake_fd >= 0) close(m_wake_fd);
}

// Locks m_mutex for the load, so callers must not hold it. The other parts come from fields that
// stay fixed after construction.
VYNFramework::peerinfo SuperNodeDouble::PeerInfo(int node) const {
    VYNFramework::peerinfo info;
    info.clear();
    info.present = true;
    const Node& n = m_nodes[node];
    std::memcpy(info.id.data, n.id, kIdLength);
    info.id.length = kIdLength;
    info.id.present = true;
    // The copy includes the terminating zero but the length does not: "sn-join-1" copies 10 bytes
    // and reports 9.
    std::memcpy(info.name.text, n.name.c_str(), n.name.size() + 1);
    info.name.length = static_cast<int32_t>(n.name.size());
    info.name.present = true;
    VYNFramework::address_entry& entry = info.addresses.entries[0];
    entry = VYNFramework::address_entry{};
    std::strncpy(entry.ip, Ip(), sizeof entry.ip - 1);
    entry.port = n.port;
    entry.transport = VYNFramework::UDP;
    entry.kind = VYNFramework::HOST;
    info.addresses.count = 1;
    info.addresses.present = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto load = m_loads.find(node);
    if (load != m_loads.end()) {
        // The load is written as a byte 1 followed by four bytes, lowest first. A load of 300
        // (0x12c) gives 01 2c 01 00 00, hence the length 5. A node without a load leaves this part
        // as clear() set it.
        const uint32_t value = static_cast<uint32_t>(load->second);
        info.session.data[0] = 1;
        for (int b = 0; b < 4; ++b)
            info.session.data[1 + b] = static_cast<unsigned char>(value >> (8 * b));
        info.session.length = 5;
        info.session.present = true;
    }
    return info;
}

void SuperNodeDouble::SetLoad(int node, int load) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loads[node] = load;
}

void SuperNodeDouble::ClearLoad(int node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loads.erase(node);
}

std::string SuperNodeDouble::Session(const std::string& ip, uint16_t port) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find({ip, port});
    return it == m_sessions.end() ? std::string() : it->second;
}

// Takes no lock of its own, because Session locks. A client that has not logged in gets an empty
// "session" string, not a missing field.
std::string SuperNodeDouble::CommandText(const std::string& ip, uint16_t port,
                                         const std::string& param) const {
    VYNFramework::JsonDoc doc = VYNFramework::new_json_object();
    cJSON_AddStringToObject(doc.get(), "param", param.c_str());
    cJSON_AddStringToObject(doc.get(), "ip", ip.c_str());
    cJSON_AddNumberToObject(doc.get(), "port", port);
    cJSON_AddStringToObject(doc.get(), "session", Session(ip, port).c_str());
    return VYNFramework::print_json(doc.get());
}

uint32_t SuperNodeDouble::SendCommand(int node, const std::string& ip, uint16_t port, int type,
                                      const std::string& json, uint32_t transaction_id) {
    // The lambda may capture by reference because SendRequest runs it before returning.
    return SendRequest(
        node, VYNFramework::METHOD_COMMON_REQUEST, ip, port,
        [&](VYNPMessage& request) {
            VYNFramework::type41_attr& payload = request.attr41;
            payload.number = static_cast<uint32_t>(type);
            // Text longer than kMaxData is cut to fit, which can leave the client with incomplete
            // JSON.
            payload.length = static_cast<uint32_t>(
                std::min(json.size(), static_cast<size_t>(VYNFramework::type41_attr::kMaxData)));
            std::memcpy(payload.data, json.data(), payload.length);
            payload.present = true;
        },
        false, transaction_id);
}

SnAnswer SuperNodeDouble::StoredAnswer(uint32_t expires) {
    SnAnswer answer;
    // Runs at the end of BuildAnswer, when out.peer_info already holds the answering node; that is
    // how the node gets listed as the stored one. `expires` is captured by value because the
    // function outlives this call.
    answer.fill = [expires](const VYNPMessage&, VYNPMessage& out) {
        out.attr38.present = true;
        out.attr38.value = 1;
        out.attr39.present = true;
        out.attr39.last_response = 1;
        out.attr39.continue_flag = 0;
        out.attr14.present = true;
        out.attr14.value = expires;
        out.attr8.present = true;
        out.attr8.peers.push_back(out.peer_info);
    };
    return answer;
}

// The decode result is not checked, so a malformed datagram gives whatever was decoded before the
// failure. SnDatagram::decoded tells whether there was at least a full header.
VYNPMessage SuperNodeDouble::Decode(const SnDatagram& datagram) {
    VYNPMessage message;
    message.reset();
    message.decode(reinterpret_cast<const unsigned char*>(datagram.bytes.data()),
                   static_cast<int>(datagram.bytes.size()));
    return message;
}

// Replaces the earlier script for this node and method. OnRequest copies the script when a request
// arrives, so an answer already built or queued keeps the old one.
void SuperNodeDouble::Script(int node, int method, SnAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[{node, method}] = std::move(answer);
}

void SuperNodeDouble::SetAcknowledge(bool acknowledge) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acknowledge = acknowledge;
}

void SuperNodeDouble::SetRecording(bool recording) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = recording;
}

void SuperNodeDouble::SetEnvelope(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_envelope = prefix;
}

uint32_t SuperNodeDouble::SendRequest(int node, int method, const std::string& ip, uint16_t port,
                                      const std::function<void(VYNPMessage&)>& fill, bool wrapped,
                                      uint32_t transaction_id) {
    // The lock covers only the counter, because PeerInfo and Transmit lock again below. An id
    // given by the caller does not advance the counter.
    if (transaction_id == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        transaction_id = m_next_transaction_id++;
    }
    VYNPMessage request;
    request.reset();
    request.msg_class = VYNFramework::CLASS_REQUEST;
    request.method = static_cast<uint8_t>(method);
    request.transaction_id = transaction_id;
    const int length = id_length_of(request.method);
    // A node's id holds only kIdLength bytes, so a longer protocol id length must not read past
    // it.
    std::memcpy(request.originator_id, m_nodes[node].id,
                static_cast<size_t>(std::min(length, kIdLength)));
    request.originator_id_length = length;
    request.peer_info = PeerInfo(node);
    // Runs last, so it can override any field set above, including the ids and the peer info.
    if (fill) fill(request);
    SendMessage(node, request, ip, port, wrapped);
    return transaction_id;
}

void SuperNodeDouble::SendMessage(int node, VYNPMessage& message, const std::string& ip,
                                  uint16_t port, bool wrapped) {
    Transmit(node, encode(message), ip, port, wrapped);
}

std::vector<SnDatagram> SuperNodeDouble::Datagrams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
}

// `match` runs with m_mutex held: it may look only at the datagram, and calling a locking method
// of the double from it would deadlock.
std::vector<SnDatagram> SuperNodeDouble::Select(
    const std::function<bool(const SnDatagram&)>& match) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SnDatagram> selected;
    for (const SnDatagram& d : m_record) {
        if (match(d)) selected.push_back(d);
    }
    return selected;
}

// Counts the whole record again at each wake-up, so datagrams recorded before the call count too
// and a ClearRecord during the wait lowers the count. `match` runs under the lock, as in Select.
bool SuperNodeDouble::WaitFor(const std::function<bool(const SnDatagram&)>& match, size_t count,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(m_record.begin(), m_record.end(), match)) >= count;
    });
}

// Clears only the record. The keys of answered requests stay, so a repeat of an earlier request
// still gets no new answer.
void SuperNodeDouble::ClearRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.clear();
}

// Each round waits for a datagram, a wake-up or the next due answer, then reads the sockets and
// sends what is due. The 200 ms ceiling also lets the thread notice m_stop when there is no
// eventfd to wake it.
void SuperNodeDouble::Run() {
    for (;;) {
        int wait_ms = 200;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            for (const Pending& p : m_pending) {
                if (p.held) continue;
                // The cast drops the fraction, so 1 is added to avoid waking just before the due
                // time: 49.6 ms left gives 49 + 1 = 50. An overdue answer, say -5 + 1 = -4, clamps
                // to 0. The running wait_ms as upper bound keeps the shortest wait. Held answers
                // are skipped, as time does not release them.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(p.due - SnClock::now())
                        .count() +
                    1;
                wait_ms = std::clamp(static_cast<int>(left), 0, wait_ms);
            }
        }
        pollfd fds[kNodeCount + 1];
        for (int i = 0; i < kNodeCount; ++i) fds[i] = {m_nodes[i].fd, POLLIN, 0};
        fds[kNodeCount] = {m_wake_fd, POLLIN, 0};
        poll(fds, kNodeCount + 1, wait_ms);
        if (fds[kNodeCount].revents & POLLIN) {
            // Reading resets the eventfd counter; otherwise it would stay readable and each later
            // poll would return at once.
            uint64_t value = 0;
            (void)!read(m_wake_fd, &value, sizeof value);
        }
        for (int i = 0; i < kNodeCount; ++i) {
            if (fds[i].revents & POLLIN) Receive(i);
        }
        SendDue();
    }
}

// Reads until recvfrom fails, normally because the non-blocking socket is empty. An empty datagram
// returns 0 and is still recorded.
void SuperNodeDouble::Receive(int node) {
    for (;;) {
        char buffer[kReceiveSize];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        const ssize_t n = recvfrom(m_nodes[node].fd, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
        if (n < 0) return;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        const uint16_t port = ntohs(from.sin_port);
        std::string bytes(buffer, static_cast<size_t>(n));
        bool wrapped = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The prefix is removed before recording and decoding, so both see the bare message.
            // `wrapped` is passed along so that the answer goes back in the same form.
            if (!m_envelope.empty() && bytes.compare(0, m_envelope.size(), m_envelope) == 0) {
                bytes.erase(0, m_envelope.size());
                wrapped = true;
            }
        }
        // Recorded before it is handled, so a test waiting for this request can wake before the
        // answer has been sent.
        Record(node, true, ip, port, wrapped, bytes);
        VYNPMessage message;
        message.reset();
        // Dropped only when decoding fails and the datagram is shorter than a header. With a full
        // header it is handled even if the rest did not decode.
        if (message.decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<int>(bytes.size())) != 0 &&
            bytes.size() < static_cast<size_t>(VYNFramework::kVynpHeaderSize)) {
            continue;
        }
        if (message.ack) continue;
        if (message.msg_class == VYNFramework::CLASS_REQUEST) {
            OnRequest(node, message, ip, port, wrapped);
        } else if (message.msg_class == VYNFramework::CLASS_RESPONSE) {
            OnResponse(node, message, ip, port, wrapped);
        }
    }
}

// Values are kept by key alone, so a later publish to any node replaces the earlier one.
void SuperNodeDouble::Store(const VYNPMessage& request) {
    for (const VYNFramework::resourceobject& resource : request.resources) {
        const std::string key(resource.name.text, static_cast<size_t>(resource.name.length));
        // Compressed values are binary: kept by their length.
        m_values[key].assign(resource.sub25.text, static_cast<size_t>(resource.sub25.length));
    }
}

// `value` may be null when only the presence of the key matters.
bool SuperNodeDouble::StoredValue(const std::string& key, std::string* value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    if (value != nullptr) *value = it->second;
    return true;
}

// Records the state a request carries, then tries in turn a lookup, a relay and the scripted
// answer. The lock is released before these, since they lock again themselves.
void SuperNodeDouble::OnRequest(int node, const VYNPMessage& request, const std::string& ip,
                                uint16_t port, bool wrapped) {
    SnAnswer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies of one request are answered once.
        if (!m_answered.insert({node, request.get_key()}).second) return;
        // Sessions and published values are kept even when the script is silent or reports an
        // error status.
        if (is_login(request.method) && request.attr36.present) {
            m_sessions[{ip, port}] = std::string(request.attr36.text1, request.attr36.len1);
        }
        if (request.method == VYNFramework::METHOD_PUBLISH_OBJECT) Store(request);
        auto it = m_scripts.find({node, request.method});
        if (it != m_scripts.end()) answer = it->second;
    }
    // Lookups have scripts of their own, so an answer set with Script for this method has no
    // effect.
    if (request.method == VYNFramework::METHOD_LOOKUP_OBJECT) {
        return AnswerLookup(node, request, ip, port, wrapped);
    }
    if (RelayRequest(node, request, ip, port, wrapped)) return;
    if (answer.silent) return;
    VYNPMessage out;
    // Built now even when it is sent later, so a delayed answer carries the loads reported at the
    // time of the request.
    BuildAnswer(node, request, answer, ip, port, out);
    const std::string bytes = encode(out);
    // Only the sending socket changes; the message still names `node` as the responder.
    const int sender = answer.from_node >= 0 ? answer.from_node : node;
    if (answer.delay.count() > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < answer.copies; ++i) {
            // Queued without Wake, because this runs on the serving thread, which works out its
            // wait again before the next poll.
            m_pending.push_back({SnClock::now() + answer.delay, sender, bytes, ip, port, wrapped});
        }
        return;
    }
    for (int i = 0; i < answer.copies; ++i) Transmit(sender, bytes, ip, port, wrapped);
}

void SuperNodeDouble::OnResponse(int node, const VYNPMessage& response, const std::string& ip,
                                 uint16_t port, bool wrapped) {
    RelayResponse(node, response);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The key is noted only while acknowledging is on. A response that arrived while it was
        // off can therefore still be acknowledged when it is repeated later.
        if (!m_acknowledge || !m_acknowledged.insert(response.get_key()).second) return;
    }
    // The acknowledgement is the response itself with the flag set and this node's peer info in
    // place of the client's, so its ids, method and transaction id match.
    VYNPMessage ack = response;
    ack.ack = true;
    ack.peer_info = PeerInfo(node);
    ack.extra_peers.clear();
    Transmit(node, encode(ack), ip, port, wrapped);
}

// Must be called without the lock, because PeerInfo takes it for the node and for each hop.
void SuperNodeDouble::BuildAnswer(int node, const VYNPMessage& request, const SnAnswer& answer,
                                  const std::string& ip, uint16_t port, VYNPMessage& out) const {
    out.reset();
    out.msg_class = VYNFramework::CLASS_RESPONSE;
    out.method = request.method;
    out.transaction_id = request.transaction_id;
    out.status = static_cast<uint16_t>(answer.status);
    const int length = id_length_of(request.method);
    std::memcpy(out.originator_id, request.originator_id, static_cast<size_t>(length));
    out.originator_id_length = length;
    // Cleared first so that an id length above kIdLength leaves zeros after the node's 20 bytes.
    std::memset(out.responder_id, 0, static_cast<size_t>(length));
    std::memcpy(out.responder_id, m_nodes[node].id,
                static_cast<size_t>(std::min(length, kIdLength)));
    out.responder_id_length = length;
    out.peer_info = PeerInfo(node);
    std::vector<int> hops = answer.next_hops;
    // The default applies only to an empty list: next_hops = {kRemotePeer} in a bootstrap answer
    // lists that peer alone.
    if (hops.empty() && request.method == VYNFramework::METHOD_BOOTSTRAP) hops = {kJoin1, kJoin2};
    for (int hop : hops) out.extra_peers.push_back(PeerInfo(hop));
    const std::string json = is_login(request.method) ? login_json(answer, ip, port) : answer.json;
    // The JSON text has a place only in login and common-request answers; for other methods it is
    // ignored and `fill` must add the payload.
    if (!json.empty() && is_login(request.method)) {
        VYNFramework::type36_attr& payload = out.attr36;
        payload.len1 = static_cast<uint32_t>(
            std::min(json.size(), static_cast<size_t>(VYNFramework::type36_attr::kMaxText1)));
        std::memcpy(payload.text1, json.data(), payload.len1);
        payload.text1[payload.len1] = '\0';
        payload.present = true;
    } else if (!json.empty() && request.method == VYNFramework::METHOD_COMMON_REQUEST) {
        VYNFramework::type41_attr& payload = out.attr41;
        payload.number = request.attr41.number;
        payload.length = static_cast<uint32_t>(
            std::min(json.size(), static_cast<size_t>(VYNFramework::type41_attr::kMaxData)));
        std::memcpy(payload.data, json.data(), payload.length);
        payload.present = true;
    }
    // Called after the standard fields are set, so a script can change any of them; fill_from
    // comes second and has the last word.
    if (answer.fill) answer.fill(request, out);
    if (answer.fill_from) answer.fill_from(request, ip, port, out);
}

// Runs on the serving thread and on test threads alike. The lock covers only the read of the
// envelope, since Record locks again.
void SuperNodeDouble::Transmit(int node, const std::string& bytes, const std::string& ip,
                               uint16_t port, bool wrapped) {
    if (bytes.empty()) return;
    std::string datagram = bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (wrapped) datagram = m_envelope + bytes;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    sendto(m_nodes[node].fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
    // Records the bytes without the envelope. This follows the send, so the client may react
    // before the datagram shows up in the record.
    Record(node, false, ip, port, wrapped, bytes);
}

// Decodes outside the lock and holds it only to append. Two threads recording at once may
// therefore append in a different order from their times.
void SuperNodeDouble::Record(int node, bool inbound, const std::string& ip, uint16_t port,
                             bool wrapped, const std::string& bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_recording) return;
    }
    SnDatagram d;
    d.time = SnClock::now();
    d.node = node;
    d.inbound = inbound;
    d.peer_ip = ip;
    d.peer_port = port;
    d.wrapped = wrapped;
    d.bytes = bytes;
    VYNPMessage message;
    message.reset();
    message.decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<int>(bytes.size()));
    // Below a full header the decoded fields keep their defaults, so is_request, is_response and
    // is_ack are all false.
    if (bytes.size() >= static_cast<size_t>(VYNFramework::kVynpHeaderSize)) {
        d.decoded = true;
        d.msg_class = message.msg_class;
        d.ack = message.ack;
        d.method = message.method;
        d.status = message.status;
        d.transaction_id = message.transaction_id;
        d.key = message.get_key();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_record.push_back(std::move(d));
    }
    m_changed.notify_all();
}

void SuperNodeDouble::SendDue() {
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = SnClock::now();
        // Moves the due answers to the back without changing their order. With A due, B held and C
        // due, the queue becomes B, A, C; A and C are taken out and sent in the order they were
        // queued, whatever their due times.
        auto split = std::stable_partition(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
            return p.held || p.due > now;
        });
        due.assign(split, m_pending.end());
        m_pending.erase(split, m_pending.end());
    }
    // Sent from a copy after the lock is released, because Transmit locks m_mutex.
    for (const Pending& p : due) Transmit(p.node, p.bytes, p.ip, p.port, p.wrapped);
}

// Makes the eventfd readable, which ends a poll in progress or the next one, so a wake-up sent
// between two polls is not lost.
void SuperNodeDouble::Wake() {
    const uint64_t one = 1;
    (void)!write(m_wake_fd, &one, sizeof one);
}

}  // namespace lumavo::doubles
