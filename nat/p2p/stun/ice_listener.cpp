/*
 * Runs one ICE session on its own UDP socket with a dedicated worker thread. Open binds the port,
 * starts the client and then the worker, which makes ICE passes until the quit flag is set.
 * RunTest loads the candidates and starts the checks from the application's thread, then wakes the
 * worker through an eventfd. Stop uses the same eventfd to end the worker before the socket is
 * closed. m_lock covers closing the socket and the flags, and the ICE mutex covers the session;
 * where both are held, m_lock is taken first.
 */
#include "nat/p2p/stun/ice_listener.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_log.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "pj/os.h"

namespace {

constexpr const char* kSlotNames[IceListener::kSlots] = {"UnKown", "Audio", "Vedio"};

// Turns a record into a socket address. The copy has one zeroed byte more than the record's text,
// so a text that fills its field is still terminated for inet_pton.
sockaddr_in candidate_addr(const StunCandidate& c) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    char ip[sizeof c.ip + 1] = {};
    std::memcpy(ip, c.ip, sizeof c.ip);
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(c.port);
    return a;
}

}  // namespace

// Used in log lines, where a wrong index gives "?" and does not read past the table.
const char* IceListener::SlotName(int index) {
    return index >= 0 && index < kSlots ? kSlotNames[index] : "?";
}

// The worker is started last, so every field it uses is already filled in. Null comes back when
// the port can't be bound or the client doesn't start even with the placeholder server.
std::shared_ptr<IceListener> IceListener::Open(int port, int index, bool controlling,
                                               const pellam::ServerRef& default_server) {
    const char* role = controlling ? "controlling" : "controlled";
    const int sock = pellam_socket_open(static_cast<unsigned short>(port));
    if (sock < 0) {
        pellam_log_error(
            "listen for %s  fd = %d port :%d role %s  failed ,because bind port %d failed!",
            SlotName(index), -1, port, role, port);
        return nullptr;
    }
    pellam_log_detail("listen for %s  fd = %d port :%d role %s", SlotName(index), sock, port, role);
    std::shared_ptr<IceListener> listener(new IceListener);
    listener->m_index = index;
    listener->m_port = port;
    listener->m_sock = sock;
    // Non-blocking, so neither writing nor reading this wake-up counter can hang a thread.
    listener->m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listener->m_client = std::make_shared<stimanager>();
    listener->m_client->SetServer(default_server.ip.c_str(), default_server.port, 0,
                                  pellam::local_host_address().c_str());
    // The results of both calls are left aside; Started below decides whether the fallback is
    // needed. The last argument is 1 for the controlling role and 0 for controlled.
    listener->m_client->Start(sock, nullptr, static_cast<uint16_t>(port), controlling ? 1 : 0);
    if (!listener->m_client->Started()) {
        // No default server: the client runs without one (its ICE session is all it needs).
        listener->m_client->SetServer("0.0.0.0", 1, 0, pellam::local_host_address().c_str());
        listener->m_client->Start(sock, nullptr, static_cast<uint16_t>(port), controlling ? 1 : 0);
    }
    if (!listener->m_client->Started()) {
        listener->CloseSocket();
        return nullptr;
    }
    // The worker's own reference keeps the listener alive until Work has returned, even if the
    // slot has let go of it.
    std::shared_ptr<IceListener> self = listener;
    listener->m_worker = std::thread([self] { self->Work(); });
    return listener;
}

// A std::thread that is still joinable at destruction would terminate the process, so it is joined
// or detached first. The socket is closed while the client still exists, because CloseSocket needs
// it.
IceListener::~IceListener() {
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();  // the worker dropped the last reference: it is ending now
        else
            m_worker.join();
    }
    CloseSocket();
    m_client.reset();
    if (m_wake >= 0) ::close(m_wake);
}

void IceListener::Work() {
    pellam_register_this_thread();
    pellam_register_thread("ICEWORK");
    // The quit flag is read between passes, and each pass gets m_wake so that a write to it can
    // end the wait.
    nat_client* client = m_client->client();
    while (!client->ice_quit.load()) client_ice_pass(client, m_wake);
    bool close_now;
    {
        // Read in its own block, because CloseSocket locks the same non-recursive mutex and would
        // deadlock if it were still held here.
        std::lock_guard<std::mutex> guard(m_lock);
        close_now = m_close_on_exit;
    }
    if (close_now) CloseSocket();
}

// Reached from Stop, from the worker's exit and from the destructor; the first call closes the
// socket and later ones return at the check.
void IceListener::CloseSocket() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_sock < 0) return;
    nat_client* client = m_client->client();
    pj_mutex_lock(client->ice->mutex);  // ICE sends happen under it
    // The client lets go of the descriptor before it is closed, so a send can't reach another
    // socket that was given the same number.
    client_detach_socket(client);
    pj_mutex_unlock(client->ice->mutex);
    const int ret = pellam_socket_close(m_sock);
    pellam_log_detail("stopListen %s close socket return %d", SlotName(m_index), ret);
    m_sock = -1;
}

// Can be called again on a stopped listener: the worker is no longer joinable and the socket is
// already -1.
void IceListener::Stop() {
    // Set before the write, so a worker woken by it sees the flag and leaves its loop.
    m_client->client()->ice_quit.store(true);
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    // A thread can't join itself, so a call from the worker returns with the socket still open and
    // Work closes it after the loop.
    if (m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id()) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_close_on_exit = true;  // inside the callback: the worker closes it on its way out
        return;
    }
    if (m_worker.joinable()) m_worker.join();
    CloseSocket();
}

// The six records are local host, local reflexive, local relayed, then the same three for the
// remote side. True means that the checks were started, not that they succeeded.
bool IceListener::RunTest(const StunCandidate* const c[6], int index, int timeout_ms) {
    // Checked before the test flag is touched, so a call with a missing record doesn't use up the
    // period's one test.
    for (int i = 0; i < 6; ++i) {
        if (c[i] == nullptr) {
            pellam_log_error("RunICEConnectivityTest %s refused: missing candidate %d",
                             SlotName(index), i);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tested || m_sock < 0) {
            pellam_log_error("RunICEConnectivityTest %s refused: one test per listening period",
                             SlotName(index));
            return false;
        }
        // Set before the start is tried, so a failed start uses up the listening period too and
        // another test needs a new ListenForICE.
        m_tested = true;
    }
    pellam_log_detail(
        "RunICEConnectivityTestPre local_host %s:%d local_srvflex %s:%d local_relayed %s:%d",
        c[0]->ip, c[0]->port, c[1]->ip, c[1]->port, c[2]->ip, c[2]->port);
    pellam_log_detail(
        "RunICEConnectivityTestPre remote_host %s:%d remote_srvflex %s:%d remote_relayed %s:%d",
        c[3]->ip, c[3]->port, c[4]->ip, c[4]->port, c[5]->ip, c[5]->port);
    nat_client* client = m_client->client();
    const sockaddr_in lhost = candidate_addr(*c[0]), lsrflx = candidate_addr(*c[1]);
    const sockaddr_in rhost = candidate_addr(*c[3]), rsrflx = candidate_addr(*c[4]);
    // Held from the first candidate to the start of the checks, so code that takes this mutex does
    // not see a half-filled list.
    pj_mutex_lock(client->ice->mutex);
    client_add_host_cand(client, &lhost);
    client_add_srflx_cand(client, &lsrflx);
    // The relayed addresses are stored on the client directly, while host and reflexive ones go
    // through the candidate calls.
    client->local_relay = candidate_addr(*c[2]);
    client_init_remote_cand(client, ICE_CAND_TYPE_HOST, &rhost);
    client_init_remote_cand(client, ICE_CAND_TYPE_SRFLX, &rsrflx);
    client->peer_relay = candidate_addr(*c[5]);
    const pj_status_t status =
        client_start_check(client, static_cast<unsigned>(timeout_ms > 0 ? timeout_ms : 0), index);
    pj_mutex_unlock(client->ice->mutex);
    if (status != PJ_SUCCESS) pellam_log_error("RunICEConnectivityTest %s: checks not started (%d)",
                                               SlotName(index), status);
    uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);  // the worker re-reads its next due timer
    return status == PJ_SUCCESS;
}
