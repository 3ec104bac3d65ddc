/*
 * Drives one STUN client request over a transport supplied through callbacks: it sends the packet,
 * resends it on a timer with growing waits, and ends with a response, a time-out or a failed
 * resend. Creation, first send, incoming response and delayed destruction are called in that order
 * by the owner, while two timer entries bring control back from the timer heap. Both paths meet in
 * one completion step that reports at most once. Only the timer callbacks take the lock, so an
 * owner whose timers run on another thread must hold that same lock around its own calls.
 */
#include "nat/p2p/pjnath/stun_transaction.h"

#include <cstdio>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_config.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

// Indexed by the number of packets already sent. The wait after the first packet comes from the
// configuration's rto_msec instead, so the table is read from index 1 onwards.
constexpr unsigned kTsxWaits[STUN_TSX_MAX_TRANSMIT] = {100,  200,  400,  600,  800,
                                                       1600, 3200, 6400, 12800};
constexpr int kRetransmitTimerId = 1;
constexpr int kDestroyTimerId = 2;

}  // namespace

// Lives in the pool given at creation; nothing here frees that memory.
struct stun_client_tsx {
    char obj_name[32];
    stun_config* cfg;
    pj_mutex_t* lock;
    stun_client_tsx_cb cb;
    void* user_data;
    bool complete;
    // When false no timer is armed, so neither resends nor a time-out come from here.
    bool require_retransmit;
    pj_timer_entry retransmit_timer;
    unsigned transmit_count;
    unsigned retransmit_msec;  // current wait
    pj_timer_entry destroy_timer;
    // Borrowed, not copied: the packet must stay valid and unchanged through every resend and
    // until destruction, whose log line reads it again.
    void* last_pkt;
    pj_size_t last_pkt_size;
    unsigned budget_msec;
    unsigned waits_msec;  // sum of the waits scheduled so far
};

namespace {

// " tsx_id=%08x%08x%08x%08x " of the request's magic and transaction id as on the wire.
const char* tsx_text(const stun_client_tsx* tsx, char* buf, std::size_t size) {
    buf[0] = '\0';
    // Gives an empty text when nothing has been sent yet, so destroying an unused transaction can
    // still log.
    if (size <= 32 || tsx->last_pkt == nullptr || tsx->last_pkt_size < STUN_HEADER_SIZE) return buf;
    const auto* p = static_cast<const pj_uint8_t*>(tsx->last_pkt);
    pj_uint32_t w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = (pj_uint32_t{p[i * 4]} << 24) | (pj_uint32_t{p[i * 4 + 1]} << 16) |
               (pj_uint32_t{p[i * 4 + 2]} << 8) | p[i * 4 + 3];
    std::snprintf(buf, size, " tsx_id=%08x%08x%08x%08x ", w[0], w[1], w[2], w[3]);
    return buf;
}

// An id of 0 means "not armed" throughout. Clearing it also disarms a firing that has already left
// the heap and is waiting for the lock.
void stop_timer(stun_client_tsx* tsx, pj_timer_entry* entry) {
    pj_timer_heap_cancel(tsx->cfg->timer_heap, entry);
    entry->id = 0;
}

// The wait after the transmission about to happen.
unsigned next_wait(stun_client_tsx* tsx) {
    if (tsx->transmit_count == 0) {
        tsx->waits_msec = tsx->cfg->rto_msec;
        return tsx->cfg->rto_msec;
    }
    // With an rto of 100 and a budget of 1000, the waits are 100, 200, 400 and 600 and the sums
    // 100, 300, 700 and 1300. Packets leave at 0, 100, 300 and 700 ms and the time-out comes at
    // 1300 ms, so the last wait may overrun the budget.
    if (tsx->waits_msec < tsx->budget_msec) {
        unsigned idx = tsx->transmit_count < STUN_TSX_MAX_TRANSMIT ? tsx->transmit_count
                                                                   : STUN_TSX_MAX_TRANSMIT - 1;
        tsx->waits_msec += kTsxWaits[idx];
        return kTsxWaits[idx];
    }
    // The timer resends only while the sum is below the budget, so this wait serves a resend the
    // owner forces after the budget is used up.
    return STUN_TSX_FINAL_WAIT_MSEC;
}

pj_status_t tsx_transmit(stun_client_tsx* tsx) {
    // The timer is armed before the send, so if arming fails nothing has left and the count is
    // unchanged. An answer handled inside the send callback also finds a timer it can stop.
    if (tsx->require_retransmit) {
        tsx->retransmit_msec = next_wait(tsx);
        pj_time_val delay = pj_time_val_from_msec(static_cast<long>(tsx->retransmit_msec));
        tsx->retransmit_timer.id = kRetransmitTimerId;
        pj_status_t status =
            pj_timer_heap_schedule(tsx->cfg->timer_heap, &tsx->retransmit_timer, &delay);
        if (status != PJ_SUCCESS) {
            tsx->retransmit_timer.id = 0;
            return status;
        }
    }
    ++tsx->transmit_count;
    pj_status_t status = tsx->cb.on_send_msg(tsx, tsx->last_pkt, tsx->last_pkt_size);
    // A pending send counts as sent. On a real failure the status goes back to the caller, and
    // only the timer path turns it into a completion.
    if (status != PJ_SUCCESS && status != PJ_EPENDING) {
        stop_timer(tsx, &tsx->retransmit_timer);
        stun_log_err(tsx->obj_name, "STUN error sending message", status);
        return status;
    }
    if (tsx->transmit_count > 1) {
        char text[48];
        PJ_LOG(5, tsx->obj_name, "STUN  retransmit count=%u %s", tsx->transmit_count - 1,
               tsx_text(tsx, text, sizeof text));
    }
    return PJ_SUCCESS;
}

void tsx_complete(stun_client_tsx* tsx, pj_status_t status, const stun_message* response,
                  const void* src, unsigned src_len) {
    if (tsx->complete) return;
    // Set before the callback, so a nested or later completion, such as a duplicate response, is
    // ignored.
    tsx->complete = true;
    if (tsx->cb.on_complete != nullptr) tsx->cb.on_complete(tsx, status, response, src, src_len);
}

void retransmit_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* tsx = static_cast<stun_client_tsx*>(entry->user_data);
    if (tsx->lock != nullptr) pj_mutex_lock(tsx->lock);
    // A cancel that raced with this firing left the id cleared, a re-arm left the entry running:
    // either way this firing is stale.
    if (entry->id == kRetransmitTimerId && !pj_timer_entry_running(entry) && !tsx->complete) {
        entry->id = 0;
        // Both limits must hold: budget left and fewer packets than the maximum. The lock is read
        // from the transaction again below, so the completion callback must not free its memory;
        // it can schedule the destruction instead.
        if (tsx->waits_msec < tsx->budget_msec && tsx->transmit_count < STUN_TSX_MAX_TRANSMIT) {
            pj_status_t status = tsx_transmit(tsx);
            if (status != PJ_SUCCESS) tsx_complete(tsx, status, nullptr, nullptr, 0);
        } else {
            char text[48];
            PJ_LOG(4, tsx->obj_name, "STUN  waiting for response timeout %s",
                   tsx_text(tsx, text, sizeof text));
            tsx_complete(tsx, PJNATH_ESTUNTIMEDOUT, nullptr, nullptr, 0);
        }
    }
    if (tsx->lock != nullptr) pj_mutex_unlock(tsx->lock);
}

void destroy_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry) {
    auto* tsx = static_cast<stun_client_tsx*>(entry->user_data);
    // Copied first because the transaction may be gone after the destroy callback. The lock itself
    // must outlive that callback.
    pj_mutex_t* lock = tsx->lock;
    if (lock != nullptr) pj_mutex_lock(lock);
    if (entry->id == kDestroyTimerId && !pj_timer_entry_running(entry)) {
        entry->id = 0;
        tsx->cb.on_destroy(tsx);  // may release the transaction's pool
    }
    if (lock != nullptr) pj_mutex_unlock(lock);
}

}  // namespace

// The pool memory is zeroed, so both timers start unarmed and the counts at 0. The callbacks are
// copied, but the configuration is kept by pointer and must outlive the transaction.
pj_status_t stun_client_tsx_create(stun_config* cfg, pj_pool_t* pool, pj_mutex_t* lock,
                                   const stun_client_tsx_cb* cb, unsigned budget_msec,
                                   stun_client_tsx** out) {
    if (cfg == nullptr || pool == nullptr || cb == nullptr || out == nullptr ||
        cb->on_send_msg == nullptr)
        return PJ_EINVAL;
    auto* tsx = pj_pool_zalloc_t<stun_client_tsx>(pool);
    if (tsx == nullptr) return PJ_ENOMEM;
    std::snprintf(tsx->obj_name, sizeof tsx->obj_name, "stuntsx%p", static_cast<void*>(tsx));
    tsx->cfg = cfg;
    tsx->lock = lock;
    tsx->cb = *cb;
    tsx->budget_msec = budget_msec;
    pj_timer_entry_init(&tsx->retransmit_timer, 0, tsx, &retransmit_timer_cb);
    pj_timer_entry_init(&tsx->destroy_timer, 0, tsx, &destroy_timer_cb);
    PJ_LOG(5, tsx->obj_name, "STUN client transaction created");
    *out = tsx;
    return PJ_SUCCESS;
}

pj_status_t stun_client_tsx_destroy(stun_client_tsx* tsx) {
    if (tsx == nullptr) return PJ_EINVAL;
    stop_timer(tsx, &tsx->retransmit_timer);
    stop_timer(tsx, &tsx->destroy_timer);
    char text[48];
    PJ_LOG(5, tsx->obj_name, "STUN  transaction %s destroyed", tsx_text(tsx, text, sizeof text));
    return PJ_SUCCESS;
}

// Also ends resending, so no time-out is reported after this. Calling it again restarts the delay.
pj_status_t stun_client_tsx_schedule_destroy(stun_client_tsx* tsx, const pj_time_val* delay) {
    if (tsx == nullptr || delay == nullptr || tsx->cb.on_destroy == nullptr) return PJ_EINVAL;
    stop_timer(tsx, &tsx->retransmit_timer);
    stop_timer(tsx, &tsx->destroy_timer);
    tsx->destroy_timer.id = kDestroyTimerId;
    pj_status_t status = pj_timer_heap_schedule(tsx->cfg->timer_heap, &tsx->destroy_timer, delay);
    if (status != PJ_SUCCESS) tsx->destroy_timer.id = 0;
    return status;
}

pj_bool_t stun_client_tsx_is_complete(const stun_client_tsx* tsx) {
    return tsx->complete ? PJ_TRUE : PJ_FALSE;
}

void stun_client_tsx_set_data(stun_client_tsx* tsx, void* data) {
    tsx->user_data = data;
}

void* stun_client_tsx_get_data(const stun_client_tsx* tsx) {
    return tsx->user_data;
}

unsigned stun_client_tsx_transmit_count(const stun_client_tsx* tsx) {
    return tsx->transmit_count;
}

pj_status_t stun_client_tsx_send_msg(stun_client_tsx* tsx, pj_bool_t retransmit, void* pkt,
                                     pj_size_t pkt_len) {
    if (tsx == nullptr || pkt == nullptr) return PJ_EINVAL;
    // A wait is still running for the earlier packet; replacing it now would make the timer resend
    // the wrong one.
    if (tsx->retransmit_timer.id != 0) return PJ_EBUSY;
    tsx->last_pkt = pkt;
    tsx->last_pkt_size = pkt_len;
    tsx->require_retransmit = retransmit != PJ_FALSE;
    return tsx_transmit(tsx);
}

// Needs an earlier send, since it reuses that packet. It counts as a normal transmission and moves
// the waits on: forced 40 ms after the first packet with an rto of 100, the next wait is 200. Once
// complete or due for destruction, it does nothing and reports success.
pj_status_t stun_client_tsx_retransmit(stun_client_tsx* tsx) {
    if (tsx == nullptr) return PJ_EINVAL;
    if (tsx->destroy_timer.id != 0 || tsx->complete) return PJ_SUCCESS;
    stop_timer(tsx, &tsx->retransmit_timer);
    return tsx_transmit(tsx);
}

pj_status_t stun_client_tsx_on_rx_msg(stun_client_tsx* tsx, const stun_message* msg,
                                      const void* src_addr, unsigned src_addr_len) {
    if (!stun_is_response(msg->hdr.type)) {
        PJ_LOG(4, tsx->obj_name, "STUN rx_msg() error: not response message");
        return PJNATH_EINSTUNMSGTYPE;
    }
    // Any response, even a provisional one, shows that the request arrived, so resending stops.
    stop_timer(tsx, &tsx->retransmit_timer);
    auto* err = reinterpret_cast<const stun_errcode_attr*>(
        stun_msg_find_attr(msg, STUN_ATTR_ERROR_CODE, 0));
    // Codes up to 200 leave the transaction open, so a later final response can still complete it.
    if (err != nullptr && err->err_code <= 200) {
        PJ_LOG(4, tsx->obj_name, "STUN rx_msg() error: received provisional %d code (%.*s)",
               err->err_code, static_cast<int>(err->reason.slen),
               err->reason.ptr ? err->reason.ptr : "");
        return PJ_SUCCESS;
    }
    // No error code means success; otherwise the code is mapped into a status, 401 becoming
    // 370401.
    pj_status_t status =
        err == nullptr ? PJ_SUCCESS : pj_status_from_stun_code(err->err_code);
    tsx_complete(tsx, status, msg, src_addr, src_addr_len);
    return PJ_SUCCESS;
}
