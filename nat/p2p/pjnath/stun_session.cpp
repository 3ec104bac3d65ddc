/*
 * Runs the STUN exchanges of one session: it builds, sends and matches messages, while the bytes
 * leave through the owner's on_send_msg callback. An outgoing message is held in a stun_tx_data
 * with its own pool. A sent request waits on the pending list until it completes or is cancelled,
 * then on the destroying list for a delay; a response can stay on the cached list to answer a
 * repeated request. A received packet is decoded, then answered from the cache, matched to a
 * pending request or passed to an owner callback. The session mutex guards the lists and counts.
 */
#include "nat/p2p/pjnath/stun_session.h"

#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_msg_dump.h"
#include "nat/p2p/pjnath/stun_transaction.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

// Values of stun_tx_data::list, telling which session list holds the data. kListNone must stay 0,
// because create_tdata relies on a zeroed struct to mean unlisted.
enum TdataList { kListNone = 0, kListPending, kListCached, kListDestroying };
constexpr int kResTimerArmed = 1;
constexpr int kResTimerOrphan = 2;  // fired while being dropped: the timer callback frees it

constexpr const char* kServerVersion = "1.0";

}  // namespace

// State of one session, allocated from the session's own pool. cfg is kept as a pointer and read
// throughout, so the caller must keep it alive until stun_session_destroy is done.
struct stun_session {
    stun_config* cfg;
    pj_pool_t* pool;
    pj_mutex_t* mutex;
    pj_mutex_t* own_mutex;  // destroyed with the session (null when the owner's lock is used)
    stun_session_cb cb;
    void* user_data;
    pj_bool_t use_fingerprint;
    bool has_cred;
    stun_auth_cred cred;
    pj_str_t srv_name;
    // The list heads are whole stun_tx_data objects used as sentinels: a search ends when it comes
    // back to the head's address.
    stun_tx_data pending_request_list;
    stun_tx_data cached_response_list;
    stun_tx_data destroying_list;
    // Both counts are kept equal to the list lengths by link_tdata and unlink_tdata, so data must
    // not be moved between lists by other means.
    unsigned pending_count;
    unsigned cached_count;
};

namespace {

// Holds the session mutex for a scope. It remembers the mutex and not the session, so unlocking
// does not read the session again.
class SessionLock {
public:
    explicit SessionLock(stun_session* sess) : m_mutex(sess->mutex) { pj_mutex_lock(m_mutex); }
    ~SessionLock() { pj_mutex_unlock(m_mutex); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    pj_mutex_t* m_mutex;
};

const char* sess_name(const stun_session* sess) {
    return pj_pool_getobjname(sess->pool);
}

void log_status(const stun_session* sess, const char* title, pj_status_t status) {
    stun_log_err(sess_name(sess), title, status);
}

// Takes the data off whichever list holds it and corrects that list's count. Data on no list
// passes through unchanged, so a repeated call has no effect.
void unlink_tdata(stun_tx_data* tdata) {
    stun_session* sess = tdata->sess;
    if (tdata->list == kListPending) --sess->pending_count;
    if (tdata->list == kListCached) --sess->cached_count;
    if (tdata->list != kListNone) pj_list_erase(tdata);
    tdata->list = kListNone;
}

void link_tdata(stun_tx_data* head, stun_tx_data* tdata, int list) {
    pj_list_push_back(head, tdata);
    tdata->list = list;
    if (list == kListPending) ++tdata->sess->pending_count;
    if (list == kListCached) ++tdata->sess->cached_count;
}

// Ends a transmit data at once: transaction timers, cache timer and pool.
void release_tdata(stun_tx_data* tdata) {
    // Unlinking comes first because the data lives in the pool released at the end, and a list
    // must not keep a pointer into it.
    unlink_tdata(tdata);
    if (tdata->client_tsx != nullptr) stun_client_tsx_destroy(tdata->client_tsx);
    // An armed timer has to be cancelled before the pool goes, since its entry lies inside the
    // data. After the early return below, the data is already off its list and only its pool
    // remains to be freed.
    if (tdata->res_timer.id == kResTimerArmed) {
        if (pj_timer_heap_cancel(tdata->sess->cfg->timer_heap, &tdata->res_timer) == 0) {
            // The cache timer is firing on another thread: its callback frees the data.
            tdata->res_timer.id = kResTimerOrphan;
            return;
        }
        tdata->res_timer.id = 0;
    }
    pj_pool_release(tdata->pool);
}

void destroy_tdata(stun_tx_data* tdata) {
    if (tdata->list == kListDestroying) return;  // its transaction ends on its own timer
    // A sent request is not freed at once: it leaves the pending list, so later answers no longer
    // match it, and waits STUN_TSX_DESTROY_MSEC on the destroying list until tsx_on_destroy
    // releases it. If that delay cannot be scheduled, it is released right away.
    if (tdata->client_tsx != nullptr && tdata->list == kListPending) {
        unlink_tdata(tdata);
        pj_time_val delay = pj_time_val_from_msec(STUN_TSX_DESTROY_MSEC);
        if (stun_client_tsx_schedule_destroy(tdata->client_tsx, &delay) == PJ_SUCCESS) {
            link_tdata(&tdata->sess->destroying_list, tdata, kListDestroying);
            return;
        }
    }
    release_tdata(tdata);
}

pj_status_t create_tdata(stun_session* sess, stun_tx_data** p_tdata) {
    // The struct, its packet buffer and its key all come from this pool, so a single pool release
    // ends them together and tdata must not be touched afterwards.
    pj_pool_t* pool = pj_pool_create(sess->cfg->pf, "tdata%p", 1024, 1024);
    if (pool == nullptr) return PJ_ENOMEM;
    auto* tdata = pj_pool_zalloc_t<stun_tx_data>(pool);
    if (tdata == nullptr) {
        pj_pool_release(pool);
        return PJ_ENOMEM;
    }
    tdata->pool = pool;
    tdata->sess = sess;
    pj_list_init(tdata);
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

// The message log line of a sent or received message (level 5 only).
void dump_msg(stun_session* sess, const char* direction, const stun_message* msg, pj_size_t pkt_len,
              const void* addr) {
    if (pj_log_get_level() < 5) return;
    if (msg->hdr.type == STUN_DATA_INDICATION && !sess->cfg->dump_data_ind) return;
    if (pkt_len > STUN_MAX_PKT_LEN) return;
    const auto* sa = static_cast<const pj_sockaddr*>(addr);
    // An IPv6 address is not spelled out; the line shows IPv6:0 for it.
    char host[64] = "IPv6";
    int port = 0;
    if (sa->addr.sa_family == AF_INET) {
        std::snprintf(host, sizeof host, "%s", pj_inet_ntoa(sa->ipv4.sin_addr));
        port = pj_sockaddr_get_port(sa);
    } else if (sa->addr.sa_family != AF_INET6) {
        log_status(sess, "Invalid address family", PJ_EAFNOTSUP);
        return;
    }
    char dump[STUN_MAX_PKT_LEN];
    stun_msg_dump(msg, dump, sizeof dump, nullptr);
    if (direction[0] == 'T')
        PJ_LOG(5, sess_name(sess), "TX to %s:%d  %s", host, port, dump);
    else
        PJ_LOG(5, sess_name(sess), "RX fr %s:%d %s", host, port, dump);
}

// Appends the session's attributes; the credential's texts come back for the integrity key.
pj_status_t apply_msg_options(stun_session* sess, pj_pool_t* pool, stun_message* msg,
                              pj_str_t* realm, pj_str_t* username, pj_str_t* password) {
    *realm = *username = *password = pj_str_t{nullptr, 0};
    // The order of the additions below matters: stun_msg_encode wants MESSAGE-INTEGRITY and
    // FINGERPRINT behind the other attributes, with FINGERPRINT last. A call appends a fresh set
    // each time, so it should run once per message.
    pj_str_t nonce{nullptr, 0};
    const unsigned type = msg->hdr.type;
    pj_status_t status = PJ_SUCCESS;
    if (sess->srv_name.slen > 0 && stun_is_response(type)) {
        status = stun_msg_add_string_attr(pool, msg, STUN_ATTR_SERVER, &sess->srv_name);
        if (status != PJ_SUCCESS) return status;
    }
    const bool needs_auth = sess->has_cred && stun_auth_valid_for_msg(msg);
    if (needs_auth) {
        if (sess->cred.type == STUN_AUTH_CRED_STATIC) {
            *realm = sess->cred.static_cred.realm;
            *username = sess->cred.static_cred.username;
            nonce = sess->cred.static_cred.nonce;
            *password = sess->cred.static_cred.data;
        } else if (sess->cred.dyn_cred.get_cred != nullptr) {
            int data_type = 0;
            status = sess->cred.dyn_cred.get_cred(msg, sess->cred.dyn_cred.user_data, pool, realm,
                                                  username, &nonce, &data_type, password);
            if (status != PJ_SUCCESS) return status;
        }
    }
    // USERNAME and REALM go into requests only. NONCE also goes into error responses, since that
    // is how a server hands a nonce to its client.
    if (stun_is_request(type) && username->slen > 0)
        status = stun_msg_add_string_attr(pool, msg, STUN_ATTR_USERNAME, username);
    if (status == PJ_SUCCESS && stun_is_request(type) && realm->slen > 0)
        status = stun_msg_add_string_attr(pool, msg, STUN_ATTR_REALM, realm);
    if (status == PJ_SUCCESS && (stun_is_request(type) || stun_is_error_response(type)) &&
        nonce.slen > 0)
        status = stun_msg_add_string_attr(pool, msg, STUN_ATTR_NONCE, &nonce);
    // A response can get MESSAGE-INTEGRITY without a USERNAME attribute; the username text is
    // tested here because encode_tdata makes no key without one.
    if (status == PJ_SUCCESS && needs_auth && username->slen > 0)
        status = stun_msg_add_msgint_attr(pool, msg);
    if (status == PJ_SUCCESS && sess->use_fingerprint)
        status = stun_msg_add_uint_attr(pool, msg, STUN_ATTR_FINGERPRINT, 0);
    return status;
}

// Applies the options and encodes into the transmit data's packet buffer.
pj_status_t encode_tdata(stun_session* sess, stun_tx_data* tdata, bool with_key,
                         const char** failed) {
    // The buffer is made on first use and lasts as long as the data, since a cached response is
    // sent again from these same bytes.
    if (tdata->pkt == nullptr) {
        tdata->pkt = static_cast<pj_uint8_t*>(pj_pool_alloc(tdata->pool, STUN_MAX_PKT_LEN));
        if (tdata->pkt == nullptr) return PJ_ENOMEM;
        tdata->max_len = STUN_MAX_PKT_LEN;
    }
    pj_str_t realm, username, password;
    pj_status_t status =
        apply_msg_options(sess, tdata->pool, tdata->msg, &realm, &username, &password);
    if (status != PJ_SUCCESS) {
        *failed = "Error applying options";
        return status;
    }
    // The key stays in the data after sending, and on_incoming_response checks the answer to this
    // request with it. Without a username no key is made and that check is skipped.
    if (with_key && pj_str_present(&username) && username.slen > 0)
        stun_create_key(tdata->pool, &tdata->auth_key, &realm, &username, &password);
    status = stun_msg_encode(tdata->msg, tdata->pkt, tdata->max_len, 0,
                             with_key ? &tdata->auth_key : nullptr, &tdata->pkt_size);
    if (status != PJ_SUCCESS) *failed = with_key ? "STUN encode() error" : "Error encoding message";
    return status;
}

void copy_addr(stun_tx_data* tdata, const void* addr, unsigned addr_len) {
    // An oversized length is cut to the size of dst_addr. The address is copied because
    // retransmissions read it after the caller's own buffer may be gone.
    tdata->addr_len = addr_len <= sizeof tdata->dst_addr ? addr_len : sizeof tdata->dst_addr;
    std::memcpy(&tdata->dst_addr, addr, tdata->addr_len);
}

// An error response the session makes itself: options applied, no key, never cached.
void send_own_response(stun_session* sess, stun_message* response, const void* dst_addr,
                       unsigned addr_len) {
    // The response message belongs to the caller's temporary pool, while the attributes added here
    // and the packet come from tdata's pool, so the message has to be encoded before either pool
    // is released.
    stun_tx_data* tdata = nullptr;
    if (create_tdata(sess, &tdata) != PJ_SUCCESS) return;
    tdata->msg = response;
    const char* failed = "";
    pj_status_t status = encode_tdata(sess, tdata, false, &failed);
    if (status != PJ_SUCCESS) {
        log_status(sess, failed, status);
    } else {
        dump_msg(sess, "TX", tdata->msg, tdata->pkt_size, dst_addr);
        sess->cb.on_send_msg(sess, tdata->pkt, tdata->pkt_size, dst_addr, addr_len, nullptr);
    }
    // Releasing the pool directly is enough, as this data was put on no list and has no timer or
    // transaction.
    pj_pool_release(tdata->pool);
}

void tsx_on_complete(stun_client_tsx* tsx, pj_status_t status, const stun_message* response,
                     const void* src_addr, unsigned src_addr_len) {
    auto* tdata = static_cast<stun_tx_data*>(stun_client_tsx_get_data(tsx));
    stun_session* sess = tdata->sess;
    SessionLock lock(sess);
    // The owner is told while the request data is still intact. A destroy made from inside the
    // callback puts the data on the destroying list, where the second destroy_tdata finds nothing
    // to do.
    if (sess->cb.on_request_complete != nullptr)
        sess->cb.on_request_complete(sess, status, tdata, response, src_addr, src_addr_len);
    destroy_tdata(tdata);  // once, whatever the outcome (the owner may have done it already)
}

// Sends on behalf of the transaction, which passes only the bytes; the address and token come from
// the data, where stun_session_send_msg stored them.
pj_status_t tsx_on_send_msg(stun_client_tsx* tsx, const void* pkt, pj_size_t pkt_len) {
    auto* tdata = static_cast<stun_tx_data*>(stun_client_tsx_get_data(tsx));
    stun_session* sess = tdata->sess;
    return sess->cb.on_send_msg(sess, pkt, pkt_len, &tdata->dst_addr, tdata->addr_len,
                                tdata->token);
}

// Ends the wait started by destroy_tdata: the data leaves the destroying list and its pool is
// released.
void tsx_on_destroy(stun_client_tsx* tsx) {
    auto* tdata = static_cast<stun_tx_data*>(stun_client_tsx_get_data(tsx));
    release_tdata(tdata);
}

void res_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* tdata = static_cast<stun_tx_data*>(entry->user_data);
    stun_session* sess = tdata->sess;
    // Another thread may be dropping this data in release_tdata under the same lock, so the id is
    // read only after getting it; it then tells an ordinary expiry from an orphan.
    SessionLock lock(sess);
    if (pj_timer_entry_running(entry)) return;  // re-armed meanwhile
    // release_tdata has already unlinked the data, so the pool is all that is left.
    if (entry->id == kResTimerOrphan) {
        pj_pool_release(tdata->pool);
        return;
    }
    if (entry->id != kResTimerArmed) return;
    // Cleared before release_tdata, which would otherwise try to cancel the timer that is firing
    // now, get 0 and leave the data as an orphan with no further callback to free it.
    entry->id = 0;
    PJ_LOG(5, sess_name(sess), "Response cache deleted");
    release_tdata(tdata);
}

const stun_client_tsx_cb kTsxCallbacks = {&tsx_on_complete, &tsx_on_send_msg, &tsx_on_destroy};

pj_status_t send_request(stun_session* sess, stun_tx_data* tdata, unsigned budget_msec) {
    pj_status_t status =
        stun_client_tsx_create(sess->cfg, tdata->pool, sess->mutex, &kTsxCallbacks, budget_msec,
                               &tdata->client_tsx);
    if (status != PJ_SUCCESS) return status;
    // The transaction callbacks find the request through this pointer, so it must be set before
    // the first send.
    stun_client_tsx_set_data(tdata->client_tsx, tdata);
    // On the list before the first send: an answer may come back from inside on_send_msg.
    link_tdata(&sess->pending_request_list, tdata, kListPending);
    status = stun_client_tsx_send_msg(tdata->client_tsx, PJ_TRUE, tdata->pkt, tdata->pkt_size);
    if (status == PJ_SUCCESS || status == PJ_EPENDING) return status;
    log_status(sess, "Error sending STUN request", status);
    if (tdata->list == kListPending) release_tdata(tdata);
    return status;
}

void cache_response(stun_session* sess, stun_tx_data* tdata) {
    // New entries go to the back, so the one after the head is the oldest. release_tdata cancels
    // its timer, unlinks it and lowers cached_count, which is what ends the loop.
    while (sess->cached_count >= STUN_RES_CACHE_MAX)
        release_tdata(sess->cached_response_list.next);
    link_tdata(&sess->cached_response_list, tdata, kListCached);
}

stun_tx_data* find_cached_response(stun_session* sess, const stun_message* req) {
    for (stun_tx_data* t = sess->cached_response_list.next; t != &sess->cached_response_list;
         t = t->next) {
        // Methods are compared instead of whole types because a response differs from its request
        // in the class bits. msg_key holds the request's id, set by stun_session_create_res.
        if (t->msg_magic == req->hdr.magic &&
            stun_get_method(t->msg->hdr.type) == stun_get_method(req->hdr.type) &&
            std::memcmp(t->msg_key, req->hdr.tsx_id, sizeof t->msg_key) == 0)
            return t;
    }
    return nullptr;
}

stun_tx_data* find_pending_request(stun_session* sess, const stun_message* res) {
    for (stun_tx_data* t = sess->pending_request_list.next; t != &sess->pending_request_list;
         t = t->next) {
        if (t->msg_magic == res->hdr.magic &&
            std::memcmp(t->msg_key, res->hdr.tsx_id, sizeof t->msg_key) == 0)
            return t;
    }
    return nullptr;
}

pj_status_t on_incoming_response(stun_session* sess, const pj_uint8_t* pkt, pj_size_t pkt_len,
                                 unsigned options, const stun_message* msg, const void* src,
                                 unsigned src_len) {
    // The destroying list is not searched, so a second answer to a completed request is discarded
    // here.
    stun_tx_data* tdata = find_pending_request(sess, msg);
    if (tdata == nullptr) {
        PJ_LOG(5, sess_name(sess), "Transaction not found, response silently discarded");
        return -1;
    }
    // A request sent without a key has nothing to check its answer against. When the check fails
    // the request stays pending, so a later valid answer can still complete it.
    if (!(options & STUN_NO_AUTHENTICATE) && tdata->auth_key.ptr != nullptr &&
        tdata->auth_key.slen > 0 && stun_auth_valid_for_msg(msg)) {
        pj_status_t status = stun_authenticate_response(pkt, pkt_len, msg, &tdata->auth_key);
        if (status != PJ_SUCCESS) {
            PJ_LOG(5, sess_name(sess), "Response authentication failed");
            return status;
        }
    }
    return stun_client_tsx_on_rx_msg(tdata->client_tsx, msg, src, src_len);
}

pj_status_t on_incoming_request(stun_session* sess, pj_pool_t* tmp_pool, const pj_uint8_t* pkt,
                                pj_size_t pkt_len, unsigned options, stun_message* msg,
                                const void* src, unsigned src_len, void* token) {
    if (!(options & STUN_NO_AUTHENTICATE) && sess->has_cred) {
        // Made in tmp_pool and so valid only while this packet is handled. If it is still null
        // after a failure, the request gets no answer and only the status is returned.
        stun_message* response = nullptr;
        pj_status_t status =
            stun_authenticate_request(pkt, pkt_len, msg, &sess->cred, tmp_pool, &response);
        if (status != PJ_SUCCESS) {
            if (response != nullptr) {
                PJ_LOG(5, sess_name(sess), "Message authentication failed");
                send_own_response(sess, response, src, src_len);
            }
            return status;
        }
    }
    if (sess->cb.on_rx_request != nullptr)
        return sess->cb.on_rx_request(sess, pkt, static_cast<unsigned>(pkt_len), msg, src,
                                      src_len, token);
    // With no request handler the peer still gets an answer, a bad-request error, instead of
    // retransmitting until it gives up.
    stun_message* response = nullptr;
    pj_status_t status =
        stun_msg_create_response(tmp_pool, msg, STUN_SC_BAD_REQUEST, nullptr, &response);
    if (status == PJ_SUCCESS) send_own_response(sess, response, src, src_len);
    return status;
}

}  // namespace

void stun_config_init(stun_config* cfg, pj_pool_factory* pf, unsigned options, pj_ioqueue_t* ioqueue,
                      pj_timer_heap_t* timer_heap, pj_bool_t dump_data_ind) {
    // Zeroing first gives a defined value to the fields not set below. The factory, queue and
    // timer heap are stored as given and remain the caller's.
    std::memset(cfg, 0, sizeof *cfg);
    cfg->pf = pf;
    cfg->options = options;
    cfg->ioqueue = ioqueue;
    cfg->timer_heap = timer_heap;
    cfg->rto_msec = STUN_RTO_MSEC;
    cfg->res_cache_msec = STUN_RES_CACHE_MSEC;
    cfg->dump_data_ind = dump_data_ind;
}

pj_status_t stun_session_create(stun_config* cfg, const char* name, const stun_session_cb* cb,
                                pj_bool_t fingerprint, stun_session** out) {
    // on_send_msg is the one required callback, since it is called without a null test; the others
    // are tested before use.
    if (cfg == nullptr || cb == nullptr || out == nullptr || cb->on_send_msg == nullptr)
        return PJ_EINVAL;
    pj_pool_t* pool = pj_pool_create(cfg->pf, name ? name : "sess%p", 4000, 4000);
    if (pool == nullptr) return PJ_ENOMEM;
    auto* sess = pj_pool_zalloc_t<stun_session>(pool);
    if (sess == nullptr) {
        pj_pool_release(pool);
        return PJ_ENOMEM;
    }
    sess->cfg = cfg;
    sess->pool = pool;
    sess->cb = *cb;
    sess->use_fingerprint = fingerprint;
    char server[32];
    int n = std::snprintf(server, sizeof server, "srv-ver-%s", kServerVersion);
    pj_str_t text{server, n};
    // The text sits in a stack buffer, so the session needs its own copy; with version 1.0 it is
    // the 11 characters srv-ver-1.0.
    pj_strdup(pool, &sess->srv_name, &text);
    pj_list_init(&sess->pending_request_list);
    pj_list_init(&sess->cached_response_list);
    pj_list_init(&sess->destroying_list);
    // Recursive because owner callbacks run with the lock held and may call session functions that
    // take it again, as a request handler does when it sends its response.
    pj_status_t status = pj_mutex_create_recursive(pool, pj_pool_getobjname(pool), &sess->mutex);
    if (status != PJ_SUCCESS) {
        pj_pool_release(pool);
        return status;
    }
    sess->own_mutex = sess->mutex;
    *out = sess;
    return PJ_SUCCESS;
}

pj_status_t stun_session_destroy(stun_session* sess) {
    if (sess == nullptr) return PJ_EINVAL;
    // A SessionLock would unlock at the end of the scope, after the mutex and the pool holding the
    // session are gone, so lock and unlock are written out here.
    pj_mutex_lock(sess->mutex);
    stun_tx_data* lists[] = {&sess->pending_request_list, &sess->destroying_list,
                             &sess->cached_response_list};
    for (stun_tx_data* head : lists) {
        // release_tdata unlinks the first element, so the list shrinks with each round until only
        // the head is left.
        while (!pj_list_empty(head)) {
            stun_tx_data* tdata = head->next;
            if (tdata->res_timer.id == kResTimerArmed) {
                pj_timer_heap_cancel(sess->cfg->timer_heap, &tdata->res_timer);
                // Resetting the id makes release_tdata free the pool directly instead of marking
                // the data as an orphan for the timer callback.
                tdata->res_timer.id = 0;
            }
            release_tdata(tdata);
        }
    }
    pj_mutex_unlock(sess->mutex);
    // A lock given through stun_session_set_lock is left to its owner. The session pool goes last,
    // because the session itself lies in it.
    if (sess->own_mutex != nullptr) pj_mutex_destroy(sess->own_mutex);
    pj_pool_release(sess->pool);
    return PJ_SUCCESS;
}

pj_status_t stun_session_set_user_data(stun_session* sess, void* user_data) {
    if (sess == nullptr) return PJ_EINVAL;
    SessionLock lock(sess);
    sess->user_data = user_data;
    return PJ_SUCCESS;
}

void* stun_session_get_user_data(stun_session* sess) {
    return sess == nullptr ? nullptr : sess->user_data;
}

pj_mutex_t* stun_session_get_lock(stun_session* sess) {
    return sess->mutex;
}

// Replaces the session's mutex with the owner's, which the session uses but does not destroy. It
// takes no lock itself, so call it before other threads use the session and before requests are
// sent, because a transaction is handed the mutex when it is created. The new lock must allow
// nested locking by one thread, as the session's own does.
pj_status_t stun_session_set_lock(stun_session* sess, pj_mutex_t* lock) {
    if (sess == nullptr || lock == nullptr) return PJ_EINVAL;
    if (sess->own_mutex != nullptr) pj_mutex_destroy(sess->own_mutex);
    sess->own_mutex = nullptr;
    sess->mutex = lock;
    return PJ_SUCCESS;
}

pj_status_t stun_session_set_server_name(stun_session* sess, const pj_str_t* name) {
    if (sess == nullptr) return PJ_EINVAL;
    SessionLock lock(sess);
    // A new name takes fresh room in the session pool, which is given back only when the session
    // is destroyed. A null or empty name turns the SERVER attribute off.
    if (name != nullptr && name->ptr != nullptr && name->slen > 0)
        pj_strdup(sess->pool, &sess->srv_name, name);
    else
        sess->srv_name = pj_str_t{nullptr, 0};
    return PJ_SUCCESS;
}

pj_status_t stun_session_set_credential(stun_session* sess, const stun_auth_cred* cred) {
    if (sess == nullptr) return PJ_EINVAL;
    SessionLock lock(sess);
    // Null turns credentials off in both directions: apply_msg_options adds no credential
    // attributes, and incoming requests are no longer authenticated.
    sess->has_cred = cred != nullptr;
    if (cred != nullptr) stun_auth_cred_dup(sess->pool, &sess->cred, cred);
    return PJ_SUCCESS;
}

// Prepares a request without sending it; the caller hands it to stun_session_send_msg or drops it
// with stun_msg_destroy_tdata. Indications are made through here too.
pj_status_t stun_session_create_req(stun_session* sess, int msg_type, pj_uint32_t magic,
                                    const pj_uint8_t tsx_id[12], stun_tx_data** p_tdata) {
    if (sess == nullptr || p_tdata == nullptr) return PJ_EINVAL;
    stun_tx_data* tdata = nullptr;
    pj_status_t status = create_tdata(sess, &tdata);
    if (status != PJ_SUCCESS) return status;
    status = stun_msg_create(tdata->pool, static_cast<unsigned>(msg_type), magic, tsx_id,
                             &tdata->msg);
    if (status != PJ_SUCCESS) {
        pj_pool_release(tdata->pool);
        return status;
    }
    // Taken from the finished message and not from the arguments, because tsx_id may be null, as
    // it is when stun_session_create_ind calls.
    tdata->msg_magic = tdata->msg->hdr.magic;
    std::memcpy(tdata->msg_key, tdata->msg->hdr.tsx_id, sizeof tdata->msg_key);
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

pj_status_t stun_session_create_ind(stun_session* sess, int msg_type, stun_tx_data** p_tdata) {
    if (sess == nullptr || p_tdata == nullptr) return PJ_EINVAL;
    // Adding the class bits here lets the caller pass the bare method.
    const unsigned type = static_cast<unsigned>(msg_type) | STUN_INDICATION_CLASS;
    return stun_session_create_req(sess, static_cast<int>(type), STUN_MAGIC, nullptr, p_tdata);
}

pj_status_t stun_session_create_res(stun_session* sess, const stun_message* request,
                                    unsigned err_code, const pj_str_t* err_msg,
                                    stun_tx_data** p_tdata) {
    if (sess == nullptr || request == nullptr || p_tdata == nullptr) return PJ_EINVAL;
    stun_tx_data* tdata = nullptr;
    pj_status_t status = create_tdata(sess, &tdata);
    if (status != PJ_SUCCESS) return status;
    status = stun_msg_create_response(tdata->pool, request, err_code, err_msg, &tdata->msg);
    if (status != PJ_SUCCESS) {
        pj_pool_release(tdata->pool);
        return status;
    }
    // These come from the request so that find_cached_response recognises the same request when it
    // arrives again.
    tdata->msg_magic = request->hdr.magic;
    std::memcpy(tdata->msg_key, request->hdr.tsx_id, sizeof tdata->msg_key);
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

// Encodes and sends prepared data and takes it over: after an encoding error, or once an uncached
// message was handed to on_send_msg, the data is gone and the caller must not use it. A request
// lives on until it completes or is cancelled; a cached response lives on until its timer fires or
// the cache needs the room.
pj_status_t stun_session_send_msg(stun_session* sess, pj_bool_t cache_res, const void* dst_addr,
                                  unsigned addr_len, stun_tx_data* tdata, unsigned budget_msec,
                                  void* token) {
    if (sess == nullptr || dst_addr == nullptr || addr_len == 0 || tdata == nullptr)
        return PJ_EINVAL;
    SessionLock lock(sess);
    // Stored because later sends of the same data, a retransmission or a cached answer, pass the
    // token to on_send_msg again.
    tdata->token = token;
    copy_addr(tdata, dst_addr, addr_len);
    const char* failed = "";
    pj_status_t status = encode_tdata(sess, tdata, true, &failed);
    if (status != PJ_SUCCESS) {
        log_status(sess, failed, status);
        release_tdata(tdata);
        return status;
    }
    dump_msg(sess, "TX", tdata->msg, tdata->pkt_size, dst_addr);

    if (stun_is_request(tdata->msg->hdr.type)) return send_request(sess, tdata, budget_msec);

    const bool cached = cache_res && stun_is_response(tdata->msg->hdr.type);
    if (cached) {
        pj_timer_entry_init(&tdata->res_timer, kResTimerArmed, tdata, &res_timer_cb);
        pj_time_val delay = pj_time_val_from_msec(static_cast<long>(sess->cfg->res_cache_msec));
        status = pj_timer_heap_schedule(sess->cfg->timer_heap, &tdata->res_timer, &delay);
        if (status != PJ_SUCCESS) {
            // The timer is not in the heap, and an armed id would make release_tdata try to cancel
            // it and take the data for an orphan.
            tdata->res_timer.id = 0;
            log_status(sess, "Error scheduling response timer", status);
            release_tdata(tdata);
            return status;
        }
        cache_response(sess, tdata);
    }
    // A cached response stays cached even if this send fails, so a repeated request can still be
    // answered.
    status = sess->cb.on_send_msg(sess, tdata->pkt, tdata->pkt_size, &tdata->dst_addr,
                                  tdata->addr_len, token);
    if (status != PJ_SUCCESS && status != PJ_EPENDING)
        log_status(sess, "Error sending STUN request", status);
    // Uncached data goes even when the send reports PJ_EPENDING, so on_send_msg must not rely on
    // the packet buffer after it returns.
    if (!cached) release_tdata(tdata);
    return status;
}

pj_status_t stun_session_on_rx_pkt(stun_session* sess, const pj_uint8_t* packet, pj_size_t pkt_size,
                                   unsigned options, pj_size_t* parsed_len, const void* src_addr,
                                   unsigned src_addr_len, void* token) {
    if (sess == nullptr || packet == nullptr || src_addr == nullptr) return PJ_EINVAL;
    // The decoded message and a possible error response live in this pool and vanish on return, so
    // a callback that needs them later has to copy them.
    pj_pool_t* tmp_pool = pj_pool_create(sess->cfg->pf, "tmpstun", 1024, 1024);
    if (tmp_pool == nullptr) return PJ_ENOMEM;
    SessionLock lock(sess);
    stun_message* msg = nullptr;
    stun_message* response = nullptr;
    pj_status_t status =
        stun_msg_decode(tmp_pool, packet, pkt_size, options, &msg, parsed_len, &response);
    if (status != PJ_SUCCESS) {
        log_status(sess, "STUN msg_decode() error", status);
        if (response != nullptr) send_own_response(sess, response, src_addr, src_addr_len);
    } else {
        dump_msg(sess, "RX", msg, pkt_size, src_addr);
        const unsigned type = msg->hdr.type;
        stun_tx_data* cached = stun_is_request(type) ? find_cached_response(sess, msg) : nullptr;
        // A repeated request gets the stored bytes again, without a second authentication or a
        // second call of on_rx_request, so the owner does not act on it twice.
        if (cached != nullptr) {
            PJ_LOG(5, sess_name(sess), "Request retransmission, sending cached response");
            sess->cb.on_send_msg(sess, cached->pkt, cached->pkt_size, src_addr, src_addr_len,
                                 cached->token);
            status = PJ_SUCCESS;
        } else if (stun_is_response(type)) {
            status = on_incoming_response(sess, packet, pkt_size, options, msg, src_addr,
                                          src_addr_len);
        } else if (stun_is_request(type)) {
            status = on_incoming_request(sess, tmp_pool, packet, pkt_size, options, msg, src_addr,
                                         src_addr_len, token);
        } else if (sess->cb.on_rx_indication != nullptr) {
            status = sess->cb.on_rx_indication(sess, packet, static_cast<unsigned>(pkt_size), msg,
                                               src_addr, src_addr_len, token);
        } else {
            // An indication expects no answer, so one that has no handler is dropped without an
            // error.
            status = PJ_SUCCESS;
        }
    }
    pj_pool_release(tmp_pool);
    return status;
}

pj_status_t stun_session_cancel_req(stun_session* sess, stun_tx_data* tdata, pj_bool_t notify,
                                    pj_status_t status) {
    if (sess == nullptr || tdata == nullptr || tdata->msg == nullptr) return PJ_EINVAL;
    // A cancel that notifies must carry an error status, since PJ_SUCCESS in on_request_complete
    // would look like an answered request.
    if (!stun_is_request(tdata->msg->hdr.type) || (notify && status == PJ_SUCCESS))
        return PJ_EINVAL;
    SessionLock lock(sess);
    // A cancel has no response and no source address, so the owner must expect nulls here.
    if (notify && sess->cb.on_request_complete != nullptr)
        sess->cb.on_request_complete(sess, status, tdata, nullptr, nullptr, 0);
    // A request that was not sent yet has no transaction and is freed at once; a pending one goes
    // through the delayed end.
    destroy_tdata(tdata);
    return PJ_SUCCESS;
}

pj_status_t stun_session_retransmit_req(stun_session* sess, stun_tx_data* tdata) {
    // client_tsx is set only once stun_session_send_msg has started the request, so one that was
    // just created is refused.
    if (sess == nullptr || tdata == nullptr || tdata->msg == nullptr ||
        tdata->client_tsx == nullptr || !stun_is_request(tdata->msg->hdr.type))
        return PJ_EINVAL;
    SessionLock lock(sess);
    return stun_client_tsx_retransmit(tdata->client_tsx);
}

// Sends the DATA value as a bare packet, with no STUN header, transaction or caching. Once the
// arguments pass the null test, the data is released whatever the outcome.
pj_status_t stun_session_send_data(stun_session* sess, const void* dst_addr, unsigned addr_len,
                                   stun_tx_data* tdata, void* token) {
    if (sess == nullptr || dst_addr == nullptr || tdata == nullptr) return PJ_EINVAL;
    SessionLock lock(sess);
    pj_str_t realm, username, password;
    pj_status_t status =
        apply_msg_options(sess, tdata->pool, tdata->msg, &realm, &username, &password);
    if (status == PJ_SUCCESS && tdata->pkt == nullptr) {
        tdata->pkt = static_cast<pj_uint8_t*>(pj_pool_alloc(tdata->pool, STUN_MAX_PKT_LEN));
        tdata->max_len = STUN_MAX_PKT_LEN;
        if (tdata->pkt == nullptr) status = PJ_ENOMEM;
    }
    if (status == PJ_SUCCESS)
        status = stun_msg_copy_data(tdata->msg, tdata->pkt, tdata->max_len, 0, nullptr,
                                    &tdata->pkt_size);
    if (status == PJ_SUCCESS)
        status = sess->cb.on_send_msg(sess, tdata->pkt, tdata->pkt_size, dst_addr, addr_len,
                                      token);
    release_tdata(tdata);
    return status;
}

// Passes the caller's bytes to on_send_msg as they are. Nothing is tracked, so an answer to a
// request sent this way finds no pending entry.
pj_status_t stun_session_send_raw(stun_session* sess, const void* pkt, pj_size_t pkt_len,
                                  const void* dst_addr, unsigned addr_len, void* token) {
    if (sess == nullptr || pkt == nullptr || dst_addr == nullptr) return PJ_EINVAL;
    SessionLock lock(sess);
    return sess->cb.on_send_msg(sess, pkt, pkt_len, dst_addr, addr_len, token);
}

// Drops data the owner no longer wants, sent or not. Data already on the destroying list is left
// to end by itself.
void stun_msg_destroy_tdata(stun_session* sess, stun_tx_data* tdata) {
    if (sess == nullptr || tdata == nullptr) return;
    SessionLock lock(sess);
    destroy_tdata(tdata);
}

// Counts requests still waiting to complete; those on the destroying list are no longer included.
unsigned stun_session_pending_count(stun_session* sess) {
    SessionLock lock(sess);
    return sess->pending_count;
}

unsigned stun_session_cached_count(stun_session* sess) {
    SessionLock lock(sess);
    return sess->cached_count;
}
