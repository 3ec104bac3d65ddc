/*
 * Classifies the NAT in front of this machine by sending STUN Binding requests from one UDP socket
 * and comparing the answers. stun_detect_nat_type builds the session and runs on_timer directly,
 * which sends the first test and re-arms itself for the next two. Answers go from on_read_complete
 * through the STUN session to on_request_complete, which records them and calls test_done; that
 * may add a fourth test and then asks decide for a verdict. end_session reports once and re-uses
 * the same timer to free everything later. The STUN session's lock guards the shared state.
 */
#include "nat/p2p/pjnath/nat_detect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_config.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "pj/ioqueue.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/rand.h"
#include "pj/sock.h"
#include "pj/status.h"
#include "pj/timer.h"

namespace {

// Indexed by the STUN_NAT_TYPE_ value, both in end_session and in stun_get_nat_name, so the order
// here must follow those constants.
constexpr const char* kNatTypeNames[] = {"Unknown",   "ErrUnknown", "Open",
                                         "Blocked",   "Symmetric UDP", "Full Cone",
                                         "Symmetric", "Restricted", "Port Restricted"};
constexpr const char* kTestNames[] = {
    "Test I: Binding request",
    "Test II: Binding request with change address and port request",
    "Test III: Binding request with change port request",
    "Test IB: Binding request to alternate address",
};

// The value indexes result and kTestNames and also travels as the last word of the transaction ID,
// which is how an answer finds its test.
enum DetectTest { kTestI = 0, kTestII = 1, kTestIII = 2, kTestIB = 3, kTestCount = 4 };
constexpr int kTimerTest = 1;
constexpr int kTimerDestroy = 2;
// CHANGE-REQUEST flags: 4 asks the server to answer from its other address and 2 from its other
// port, so 6 asks for both.
constexpr unsigned kChangeAddrPort = 6;
constexpr unsigned kChangePort = 2;
// Tests I, II and III leave at about 0, 50 and 100 ms without waiting for each other's answers.
// Test IB has to wait for Test II to fail: if that uses up its 2000 ms budget, IB starts near 2050
// ms and the whole detection can last about 4 seconds.
constexpr long kTestIntervalMsec = 50;
constexpr unsigned kTestBudgetMsec = 2000;
constexpr unsigned kReadSize = 1500;

// Starts zeroed, and a zero status equals PJ_SUCCESS, so status means something only once complete
// is set.
struct TestResult {
    bool executed;
    bool complete;
    pj_status_t status;
    sockaddr_in mapped;
    sockaddr_in changed;
    stun_tx_data* tdata;
};

struct nat_detect_session {
    pj_pool_t* pool;
    pj_mutex_t* lock;  // the STUN session's lock
    // One entry does two jobs in turn, told apart by its id: kTimerTest while tests are being
    // sent, kTimerDestroy after the end, 0 when idle.
    pj_timer_entry timer;
    int timer_executed;
    // Set once by end_session. The session's memory stays valid until the destroy timer fires, so
    // callbacks arriving in between check this flag and do nothing.
    bool ended;
    stun_config* cfg;
    sockaddr_in server;
    // Destination of the latest test sent: the configured server, or for Test IB the alternate
    // address learned from Test I.
    sockaddr_in cur_server;
    pj_sock_t sock;
    pj_ioqueue_key_t* key;
    pj_ioqueue_op_key_t read_op;
    // The interface address towards the server joined with the detection socket's port; a mapped
    // address equal to it means no translation took place.
    sockaddr_in local_addr;
    stun_session* stun_sess;
    pj_uint8_t rx_pkt[kReadSize];
    pj_ssize_t rx_pkt_len;
    sockaddr_in src_addr;
    int src_addr_len;
    void* user_data;
    nat_detect_cb cb;
    TestResult result[kTestCount];
    char obj_name[32];
};

bool same_addr(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A single pj_rand value may have fewer than 32 random bits, so one call supplies the upper half
// and a second is XORed in to fill the lower.
pj_uint32_t random32() {
    return (static_cast<pj_uint32_t>(pj_rand()) << 16) ^ static_cast<pj_uint32_t>(pj_rand());
}

// Reports the result and schedules the release of the session. Later calls return at once, so the
// owner's callback runs a single time even if several paths fail together. When reached through
// on_timer or on_read_complete, the lock is held during that callback.
void end_session(nat_detect_session* sess, pj_status_t status, int nat_type) {
    if (sess->ended) return;
    sess->ended = true;
    if (sess->timer.id == kTimerTest) {
        pj_timer_heap_cancel(sess->cfg->timer_heap, &sess->timer);
        sess->timer.id = 0;
    }
    nat_detect_result result{};
    result.status = status;
    pj_strerror(status, result.status_text, sizeof result.status_text);
    result.nat_type = nat_type;
    result.nat_type_name = kNatTypeNames[nat_type];
    if (sess->result[kTestI].executed) result.mapped_addr = sess->result[kTestI].mapped;
    if (sess->cb != nullptr) sess->cb(sess->user_data, &result);
    pj_timer_heap_cancel(sess->cfg->timer_heap, &sess->timer);
    sess->timer.id = kTimerDestroy;
    // The session is not freed here because callers further up the stack still use it and its
    // lock. A zero delay leaves the work to a later timer poll, where on_timer sees kTimerDestroy.
    pj_time_val delay{0, 0};
    pj_timer_heap_schedule(sess->cfg->timer_heap, &sess->timer, &delay);
}

void test_done(nat_detect_session* sess, int idx, pj_status_t status);

// Sends one test. executed is set before anything can fail, so that a failure passed to test_done
// is counted on both sides and Test IB cannot be started twice.
void send_test(nat_detect_session* sess, int idx, const sockaddr_in* alt_server,
               unsigned change_flags) {
    TestResult& test = sess->result[idx];
    test.executed = true;
    // With any value other than STUN_MAGIC the request has the older RFC 3489 form, in which this
    // word is simply part of a 128-bit transaction ID.
    pj_uint32_t magic;
    do {
        magic = random32();
    } while (magic == STUN_MAGIC);
    // The id's words are copied as they lie in memory, as every generated id is.
    const pj_uint32_t words[3] = {random32(), random32(), static_cast<pj_uint32_t>(idx)};
    pj_uint8_t tsx_id[12];
    std::memcpy(tsx_id, words, sizeof words);
    sess->cur_server = alt_server ? *alt_server : sess->server;
    pj_status_t status = stun_session_create_req(sess->stun_sess, STUN_BINDING_REQUEST, magic,
                                                 tsx_id, &test.tdata);
    if (status == PJ_SUCCESS)
        status = stun_msg_add_uint_attr(test.tdata->pool, test.tdata->msg,
                                        STUN_ATTR_CHANGE_REQUEST, change_flags);
    if (status == PJ_SUCCESS) {
        PJ_LOG(5, sess->obj_name, "Performing %s to %s:%d", kTestNames[idx],
               pj_inet_ntoa(sess->cur_server.sin_addr), ntohs(sess->cur_server.sin_port));
        status = stun_session_send_msg(sess->stun_sess, PJ_FALSE, &sess->cur_server,
                                       sizeof sess->cur_server, test.tdata, kTestBudgetMsec,
                                       nullptr);
    } else if (test.tdata != nullptr) {
        // The request was never handed to stun_session_send_msg, so it has to be released here.
        stun_msg_destroy_tdata(sess->stun_sess, test.tdata);
    }
    test.tdata = nullptr;
    // PJ_EPENDING means the request is on its way. Any other failure is treated as a finished
    // test, since no completion would follow and decide would wait forever with executed above
    // complete.
    if (status != PJ_SUCCESS && status != PJ_EPENDING) test_done(sess, idx, status);
}

// The decision table, once every test sent is complete.
void decide(nat_detect_session* sess) {
    const TestResult* r = sess->result;
    int executed = 0, complete = 0;
    for (int i = 0; i < kTestCount; ++i) {
        executed += r[i].executed;
        complete += r[i].complete;
    }
    // Three completions are the minimum, and a running Test IB must finish too: with I, II and III
    // done and IB just sent, the counts are 3 and 4 and the verdict waits.
    if (complete < 3 || complete != executed) return;

    const pj_status_t to = PJNATH_ESTUNTIMEDOUT;
    if (r[kTestI].status == to) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_BLOCKED);
    if (r[kTestI].status != PJ_SUCCESS)
        return end_session(sess, r[kTestI].status, STUN_NAT_TYPE_ERR_UNKNOWN);
    const pj_status_t ii = r[kTestII].status;
    // The server saw the local address itself, so there is no NAT, and only a filter can stop the
    // Test II answer from a foreign address and port. Test IB is not sent in this case and its
    // result is not read.
    if (same_addr(r[kTestI].mapped, sess->local_addr)) {
        if (ii == PJ_SUCCESS) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_OPEN);
        if (ii == to) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_SYMMETRIC_UDP);
        return end_session(sess, ii, STUN_NAT_TYPE_ERR_UNKNOWN);
    }
    // An answer from an address and port never contacted got through the mapping, so nothing is
    // filtered.
    if (ii == PJ_SUCCESS) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_FULL_CONE);
    if (ii != to) return end_session(sess, ii, STUN_NAT_TYPE_ERR_UNKNOWN);
    const pj_status_t ib = r[kTestIB].status;
    if (ib == to) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_BLOCKED);
    if (ib != PJ_SUCCESS) return end_session(sess, ib, STUN_NAT_TYPE_ERR_UNKNOWN);
    // The same local port got different mappings for two destinations, for example public port
    // 40000 towards the server and 40001 towards its alternate address.
    if (!same_addr(r[kTestI].mapped, r[kTestIB].mapped))
        return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_SYMMETRIC);
    // The mapping is stable, so what remains is the filter: an answer from the known address but
    // another port passes an address filter and is dropped by a port filter.
    const pj_status_t iii = r[kTestIII].status;
    if (iii == PJ_SUCCESS) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_RESTRICTED);
    if (iii == to) return end_session(sess, PJ_SUCCESS, STUN_NAT_TYPE_PORT_RESTRICTED);
    end_session(sess, iii, STUN_NAT_TYPE_ERR_UNKNOWN);
}

// Records one finished test, sends Test IB when the others call for it, then tries for a verdict.
// It can nest: if sending Test IB fails at once, send_test calls back in here.
void test_done(nat_detect_session* sess, int idx, pj_status_t status) {
    TestResult* r = sess->result;
    r[idx].complete = true;
    r[idx].status = status;
    if (!r[kTestIB].executed && r[kTestII].complete && r[kTestII].status != PJ_SUCCESS &&
        r[kTestI].complete && r[kTestI].status == PJ_SUCCESS &&
        !same_addr(r[kTestI].mapped, sess->local_addr)) {
        send_test(sess, kTestIB, &r[kTestI].changed, 0);
    }
    // A nested call made through send_test may already have ended the session.
    if (!sess->ended) decide(sess);
}

// Turns the end of a STUN transaction into a test result. On a time-out there is no response, and
// status alone carries the outcome.
void on_request_complete(stun_session* stun_sess, pj_status_t status, stun_tx_data* tdata,
                         const stun_message* response, const void*, unsigned) {
    auto* sess = static_cast<nat_detect_session*>(stun_session_get_user_data(stun_sess));
    if (sess == nullptr || sess->ended) return;
    const stun_sockaddr_attr* mapped = nullptr;
    const stun_sockaddr_attr* changed = nullptr;
    if (response != nullptr) {
        mapped = reinterpret_cast<const stun_sockaddr_attr*>(
            stun_msg_find_attr(response, STUN_ATTR_XOR_MAPPED_ADDR, 0));
        if (mapped == nullptr)
            mapped = reinterpret_cast<const stun_sockaddr_attr*>(
                stun_msg_find_attr(response, STUN_ATTR_MAPPED_ADDR, 0));
        changed = reinterpret_cast<const stun_sockaddr_attr*>(
            stun_msg_find_attr(response, STUN_ATTR_CHANGED_ADDR, 0));
        if (status == PJ_SUCCESS && stun_is_error_response(response->hdr.type))
            status = pj_status_from_stun_code(STUN_SC_SERVER_ERROR);
        // A missing CHANGED-ADDRESS wins over a missing mapped address.
        if (status == PJ_SUCCESS && changed == nullptr)
            status = pj_status_from_stun_code(STUN_SC_SERVER_ERROR);
        else if (status == PJ_SUCCESS && mapped == nullptr)
            status = PJNATH_ESTUNNOMAPPEDADDR;
    }
    pj_uint32_t idx;
    // Reads back the word send_test placed at offset 8. Both sides copy it in native byte order,
    // so no conversion is needed.
    std::memcpy(&idx, tdata->msg->hdr.tsx_id + 8, sizeof idx);
    if (idx >= kTestCount) {
        PJ_LOG(4, sess->obj_name, "Invalid transaction ID %u in response", idx);
        return end_session(sess, pj_status_from_stun_code(STUN_SC_SERVER_ERROR),
                           STUN_NAT_TYPE_ERR_UNKNOWN);
    }
    PJ_LOG(5, sess->obj_name, "Completed %s, status=%d", kTestNames[idx], status);
    TestResult& test = sess->result[idx];
    // Kept even when the test counts as failed, for instance when only CHANGED-ADDRESS is missing,
    // so that end_session can still report the mapping.
    if (mapped != nullptr && mapped->sockaddr.addr.sa_family == AF_INET)
        test.mapped = mapped->sockaddr.ipv4;
    if (status == PJ_SUCCESS && changed->sockaddr.addr.sa_family == AF_INET)
        test.changed = changed->sockaddr.ipv4;
    test_done(sess, static_cast<int>(idx), status);
}

pj_status_t on_send_msg(stun_session* stun_sess, const void* pkt, pj_size_t pkt_size,
                        const void* dst_addr, unsigned addr_len, void*) {
    auto* sess = static_cast<nat_detect_session*>(stun_session_get_user_data(stun_sess));
    pj_ioqueue_op_key_t op{};
    pj_ssize_t len = static_cast<pj_ssize_t>(pkt_size);
    return pj_ioqueue_sendto(sess->key, &op, pkt, &len, 0, dst_addr, static_cast<int>(addr_len));
}

// A UDP socket can report an earlier ICMP refusal as a read error. Such errors do not end the
// detection; reading goes on and the test concerned runs into its own time-out.
bool tolerated_read_error(pj_status_t status) {
    return status == pj_status_from_os(EAGAIN) || status == pj_status_from_os(EWOULDBLOCK) ||
           status == pj_status_from_os(EINPROGRESS) || status == pj_status_from_os(ECONNRESET) ||
           status == pj_status_from_os(ECONNREFUSED);
}

// Both lengths are in-out arguments that the previous read overwrote, so they are set again each
// time.
pj_status_t start_read(nat_detect_session* sess) {
    sess->rx_pkt_len = kReadSize;
    sess->src_addr_len = sizeof sess->src_addr;
    return pj_ioqueue_recvfrom(sess->key, &sess->read_op, sess->rx_pkt, &sess->rx_pkt_len, 0,
                               &sess->src_addr, &sess->src_addr_len);
}

void on_read_complete(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t*, pj_ssize_t bytes_read) {
    auto* sess = static_cast<nat_detect_session*>(pj_ioqueue_get_user_data(key));
    pj_mutex_lock(sess->lock);
    if (!sess->ended) {
        if (bytes_read < 0 && !tolerated_read_error(static_cast<pj_status_t>(-bytes_read))) {
            end_session(sess, static_cast<pj_status_t>(-bytes_read), STUN_NAT_TYPE_ERR_UNKNOWN);
        } else {
            if (bytes_read > 0)
                stun_session_on_rx_pkt(sess->stun_sess, sess->rx_pkt,
                                       static_cast<pj_size_t>(bytes_read),
                                       STUN_IS_DATAGRAM | STUN_CHECK_PACKET, nullptr,
                                       &sess->src_addr, static_cast<unsigned>(sess->src_addr_len),
                                       nullptr);
            // Handling the packet may have completed the last test and ended the session; then no
            // new read is started.
            pj_status_t status = sess->ended ? PJ_EPENDING : start_read(sess);
            if (status != PJ_EPENDING) end_session(sess, status, STUN_NAT_TYPE_ERR_UNKNOWN);
        }
    }
    pj_mutex_unlock(sess->lock);
}

// Frees a complete or a half-built session, hence the check on each part. Unregistering comes
// first so that reads stop before the STUN session, which owns the lock, goes away. The pool is
// last because it holds the session itself.
void destroy_detection(nat_detect_session* sess) {
    if (sess->key != nullptr) {
        pj_ioqueue_unregister(sess->key);
        sess->key = nullptr;
        // Unregistering the key also closes its socket, so it must not be closed a second time
        // below.
        sess->sock = PJ_INVALID_SOCKET;
    }
    if (sess->sock != PJ_INVALID_SOCKET) pj_sock_close(sess->sock);
    if (sess->stun_sess != nullptr) stun_session_destroy(sess->stun_sess);
    pj_pool_release(sess->pool);
}

void on_timer(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* sess = static_cast<nat_detect_session*>(entry->user_data);
    pj_mutex_lock(sess->lock);
    if (pj_timer_entry_running(entry)) {  // re-armed meanwhile: this firing is stale
        pj_mutex_unlock(sess->lock);
        return;
    }
    if (entry->id == kTimerDestroy) {
        entry->id = 0;
        // The lock belongs to the STUN session about to be destroyed, so it has to be released
        // first.
        pj_mutex_unlock(sess->lock);
        destroy_detection(sess);
        return;
    }
    if (entry->id == kTimerTest && !sess->ended) {
        entry->id = 0;
        const int started = sess->timer_executed++;
        // Re-arming comes before sending: should the send end the session, end_session can cancel
        // this entry and schedule the destruction on it. In the opposite order the re-arming would
        // disturb that.
        if (started < 2) {
            entry->id = kTimerTest;
            pj_time_val delay = pj_time_val_from_msec(kTestIntervalMsec);
            pj_timer_heap_schedule(sess->cfg->timer_heap, entry, &delay);
        }
        if (started == 0) send_test(sess, kTestI, nullptr, 0);
        if (started == 1) send_test(sess, kTestII, nullptr, kChangeAddrPort);
        if (started == 2) send_test(sess, kTestIII, nullptr, kChangePort);
    }
    pj_mutex_unlock(sess->lock);
}

// The machine's address towards the server: a connected socket's local address.
pj_status_t local_address_towards(const sockaddr_in* server, sockaddr_in* out) {
    pj_sock_t sock = PJ_INVALID_SOCKET;
    pj_status_t status = pj_sock_socket(AF_INET, SOCK_DGRAM, 0, &sock);
    if (status != PJ_SUCCESS) return status;
    // Connecting a UDP socket sends nothing; it makes the system choose a route and with it the
    // local address.
    status = pj_sock_connect(sock, server, sizeof *server);
    int len = sizeof *out;
    if (status == PJ_SUCCESS) status = pj_sock_getsockname(sock, out, &len);
    pj_sock_close(sock);
    return status;
}

// Opens the socket and the STUN session and starts reading. On failure it leaves the parts made so
// far to the caller, which runs destroy_detection.
pj_status_t start_detection(nat_detect_session* sess) {
    pj_status_t status = pj_sock_socket(AF_INET, SOCK_DGRAM, 0, &sess->sock);
    if (status == PJ_SUCCESS) status = pj_sock_bind_in(sess->sock, 0, 0);
    sockaddr_in bound{};
    int len = sizeof bound;
    if (status == PJ_SUCCESS) status = pj_sock_getsockname(sess->sock, &bound, &len);
    if (status == PJ_SUCCESS) status = local_address_towards(&sess->server, &sess->local_addr);
    if (status != PJ_SUCCESS) return status;
    // The detection socket is bound to the wildcard address, so its own name gives only the port;
    // the address comes from the connected helper socket, whose port is of no use.
    sess->local_addr.sin_port = bound.sin_port;
    PJ_LOG(5, sess->obj_name, "Local address is %s:%d", pj_inet_ntoa(sess->local_addr.sin_addr),
           ntohs(sess->local_addr.sin_port));
    PJ_LOG(5, sess->obj_name, "Server set to %s:%d", pj_inet_ntoa(sess->server.sin_addr),
           ntohs(sess->server.sin_port));

    pj_ioqueue_callback io_cb{};
    io_cb.on_read_complete = &on_read_complete;
    status = pj_ioqueue_register_sock(sess->pool, sess->cfg->ioqueue, sess->sock, sess, &io_cb,
                                      &sess->key);
    if (status != PJ_SUCCESS) return status;
    stun_session_cb cb{};
    cb.on_send_msg = &on_send_msg;
    cb.on_request_complete = &on_request_complete;
    status = stun_session_create(sess->cfg, nullptr, &cb, PJ_FALSE, &sess->stun_sess);
    if (status != PJ_SUCCESS) return status;
    stun_session_set_user_data(sess->stun_sess, sess);
    // Must be set before the first read starts, because on_read_complete takes this lock and may
    // run on another thread.
    sess->lock = stun_session_get_lock(sess->stun_sess);
    pj_ioqueue_op_key_init(&sess->read_op, sizeof sess->read_op);
    status = start_read(sess);
    return status == PJ_EPENDING ? PJ_SUCCESS : status;
}

}  // namespace

// Starts a detection and returns without waiting for the result, which comes through cb. The
// server address is copied, but cfg is kept by pointer and must outlive the detection. If setup
// fails, the error is returned and the session freed here.
pj_status_t stun_detect_nat_type(const sockaddr_in* server, stun_config* cfg, void* user_data,
                                 nat_detect_cb cb) {
    if (server == nullptr || cfg == nullptr || cb == nullptr || cfg->pf == nullptr ||
        cfg->ioqueue == nullptr || cfg->timer_heap == nullptr)
        return PJ_EINVAL;
    pj_pool_t* pool = pj_pool_create(cfg->pf, "natck%p", 512, 512);
    if (pool == nullptr) return PJ_ENOMEM;
    auto* sess = pj_pool_zalloc_t<nat_detect_session>(pool);
    if (sess == nullptr) {
        pj_pool_release(pool);
        return PJ_ENOMEM;
    }
    sess->pool = pool;
    sess->cfg = cfg;
    sess->server = *server;
    sess->sock = PJ_INVALID_SOCKET;
    sess->user_data = user_data;
    sess->cb = cb;
    std::snprintf(sess->obj_name, sizeof sess->obj_name, "%s", pj_pool_getobjname(pool));
    pj_timer_entry_init(&sess->timer, 0, sess, &on_timer);
    pj_status_t status = start_detection(sess);
    if (status != PJ_SUCCESS) {
        destroy_detection(sess);
        return status;
    }
    pj_mutex_lock(sess->lock);
    sess->timer.id = kTimerTest;
    pj_mutex_unlock(sess->lock);
    // The entry was never scheduled, so on_timer does not take this direct call for a stale
    // firing.
    on_timer(cfg->timer_heap, &sess->timer);  // Test I leaves at once
    return PJ_SUCCESS;
}

const char* stun_get_nat_name(int type) {
    if (type < 0 || type > STUN_NAT_TYPE_PORT_RESTRICTED) return "*Invalid*";
    return kNatTypeNames[type];
}
