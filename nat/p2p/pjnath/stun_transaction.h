// A STUN client transaction (module `stun_transaction`): sends one request with the dialect's
// retransmission schedule within a budget of milliseconds, waits for its final response and
// reports completion once.
//
// Waits after each transmission: the configured first wait, then 200, 400, 600, 800, 1600, 3200,
// 6400, 12800 ms while their sum is below the budget; once the sum reaches the budget one last
// wait of 1600 ms (not counted) before the time-out. At most 9 transmissions.
//
// Threads: the owner serialises every call (the session's lock); the timers fire on the thread
// that polls the timer heap and call `lock` first, so the owner's lock also covers them.
#pragma once

#include "pj/timer.h"
#include "pj/types.h"

struct pj_pool_t;
struct pj_mutex_t;
struct stun_config;
struct stun_message;
struct stun_client_tsx;

struct stun_client_tsx_cb {
    // The final outcome: 0 with a success response, 370000 + code with an error response,
    // 370003 on time-out, or a failed send's status (response null).
    void (*on_complete)(stun_client_tsx* tsx, pj_status_t status, const stun_message* response,
                        const void* src_addr, unsigned src_addr_len);
    // Required: sends the packet; 0 and 70002 count as sent.
    pj_status_t (*on_send_msg)(stun_client_tsx* tsx, const void* pkt, pj_size_t pkt_len);
    // Required by stun_client_tsx_schedule_destroy: the destroy timer fired.
    void (*on_destroy)(stun_client_tsx* tsx);
};

constexpr unsigned STUN_TSX_MAX_TRANSMIT = 9;
constexpr unsigned STUN_TSX_FINAL_WAIT_MSEC = 1600;

// The transaction lives in `pool`; `lock` (optional) is taken around every timer callback.
pj_status_t stun_client_tsx_create(stun_config* cfg, pj_pool_t* pool, pj_mutex_t* lock,
                                   const stun_client_tsx_cb* cb, unsigned budget_msec,
                                   stun_client_tsx** out);
// Stops both timers; the transaction's memory stays with its pool.
pj_status_t stun_client_tsx_destroy(stun_client_tsx* tsx);
// Stops both timers and arms the destroy timer (on_destroy runs when it fires).
pj_status_t stun_client_tsx_schedule_destroy(stun_client_tsx* tsx, const pj_time_val* delay);
pj_bool_t stun_client_tsx_is_complete(const stun_client_tsx* tsx);
void stun_client_tsx_set_data(stun_client_tsx* tsx, void* data);
void* stun_client_tsx_get_data(const stun_client_tsx* tsx);

// Keeps the packet (not copied: it must outlive the transaction) and transmits it; 70011 while
// the retransmit timer runs.
pj_status_t stun_client_tsx_send_msg(stun_client_tsx* tsx, pj_bool_t retransmit, void* pkt,
                                     pj_size_t pkt_len);
// Transmits again now (nothing once destruction is scheduled).
pj_status_t stun_client_tsx_retransmit(stun_client_tsx* tsx);
// A received response for this transaction; 370002 for anything else.
pj_status_t stun_client_tsx_on_rx_msg(stun_client_tsx* tsx, const stun_message* msg,
                                      const void* src_addr, unsigned src_addr_len);
// Transmissions so far (tests and logs).
unsigned stun_client_tsx_transmit_count(const stun_client_tsx* tsx);
