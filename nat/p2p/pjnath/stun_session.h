// A STUN session (module `stun_session`): builds requests, responses and indications, adds the
// session's attributes (SERVER, credential, MESSAGE-INTEGRITY, FINGERPRINT), runs one client
// transaction per request, keeps answered responses in a bounded cache, matches responses to
// pending requests and calls its owner back. It owns no socket: packets leave through
// `on_send_msg` and received datagrams are fed in with stun_session_on_rx_pkt.
//
// Threads: every operation takes the session's recursive lock; the callbacks run with it held
// (also those from timers), so an owner may call session operations from inside them. Timers fire
// on whichever thread polls the configuration's timer heap. The owner destroys the session only
// after every thread that polls the heap or feeds the session is done with it.
//
// Transmit data (`stun_tx_data`) lives in a pool of its own. A request's data stays on the pending
// list while its transaction runs and is released once when the transaction completes (answer,
// error, time-out or failed send); a response kept for the cache stays until its time runs out.
#pragma once

#include "nat/p2p/pjnath/stun_auth.h"
#include "nat/p2p/pjnath/stun_config.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/list.h"
#include "pj/sock.h"
#include "pj/timer.h"
#include "pj/types.h"

struct pj_pool_t;
struct pj_mutex_t;
struct stun_session;
struct stun_client_tsx;

struct stun_tx_data {
    PJ_DECL_LIST_MEMBER(stun_tx_data);
    pj_pool_t* pool;
    stun_session* sess;
    stun_message* msg;
    void* token;
    stun_client_tsx* client_tsx;
    pj_uint32_t msg_magic;  // identify the request sent or answered
    pj_uint8_t msg_key[12];
    pj_str_t auth_key;  // MESSAGE-INTEGRITY key (null ptr: none)
    pj_uint8_t* pkt;    // 1500 bytes
    pj_size_t max_len;
    pj_size_t pkt_size;
    pj_sockaddr dst_addr;  // a copy of the destination
    unsigned addr_len;
    pj_timer_entry res_timer;  // response cache
    void* user_data;           // the owner's, for a request's completion
    int list;                  // which session list holds it (private)
};

struct stun_session_cb {
    // Sends one packet; 0 and 70002 count as sent. Required.
    pj_status_t (*on_send_msg)(stun_session* sess, const void* pkt, pj_size_t pkt_size,
                               const void* dst_addr, unsigned addr_len, void* token);
    pj_status_t (*on_rx_request)(stun_session* sess, const pj_uint8_t* pkt, unsigned pkt_len,
                                 const stun_message* msg, const void* src_addr,
                                 unsigned src_addr_len, void* token);
    // The outcome of a request: 0 (success response), 370000 + code (error response), 370003
    // (time-out) or a failed send's status. The transmit data is released after the call.
    void (*on_request_complete)(stun_session* sess, pj_status_t status, stun_tx_data* tdata,
                                const stun_message* response, const void* src_addr,
                                unsigned src_addr_len);
    pj_status_t (*on_rx_indication)(stun_session* sess, const pj_uint8_t* pkt, unsigned pkt_len,
                                    const stun_message* msg, const void* src_addr,
                                    unsigned src_addr_len, void* token);
};

constexpr unsigned STUN_MAX_PKT_LEN = 1500;
constexpr unsigned STUN_RES_CACHE_MAX = 100;       // the oldest cached response goes first
constexpr unsigned STUN_TSX_DESTROY_MSEC = 2000;   // a finished transaction's linger

pj_status_t stun_session_create(stun_config* cfg, const char* name, const stun_session_cb* cb,
                                pj_bool_t fingerprint, stun_session** out);
// Releases every pending and cached transmit data, the lock and the pool.
pj_status_t stun_session_destroy(stun_session* sess);
pj_status_t stun_session_set_user_data(stun_session* sess, void* user_data);
void* stun_session_get_user_data(stun_session* sess);
// Null clears the SERVER text; the session starts with "srv-ver-1.0".
pj_status_t stun_session_set_server_name(stun_session* sess, const pj_str_t* name);
pj_status_t stun_session_set_credential(stun_session* sess, const stun_auth_cred* cred);
pj_mutex_t* stun_session_get_lock(stun_session* sess);
// Makes the session use the owner's recursive lock (kept by the owner) instead of its own, so one
// lock covers the owner and its sessions. Call before the session is used.
pj_status_t stun_session_set_lock(stun_session* sess, pj_mutex_t* lock);

pj_status_t stun_session_create_req(stun_session* sess, int msg_type, pj_uint32_t magic,
                                    const pj_uint8_t tsx_id[12], stun_tx_data** p_tdata);
pj_status_t stun_session_create_ind(stun_session* sess, int msg_type, stun_tx_data** p_tdata);
pj_status_t stun_session_create_res(stun_session* sess, const stun_message* request,
                                    unsigned err_code, const pj_str_t* err_msg,
                                    stun_tx_data** p_tdata);

// Applies the session's attributes, encodes and sends. Requests run a transaction with the
// budget; responses are cached when asked. The transmit data is the session's afterwards.
pj_status_t stun_session_send_msg(stun_session* sess, pj_bool_t cache_res, const void* dst_addr,
                                  unsigned addr_len, stun_tx_data* tdata, unsigned budget_msec,
                                  void* token);
// Decodes and dispatches one received datagram (options of stun_msg_decode, plus 4: do not
// authenticate). -1 for a response that matches no pending request.
pj_status_t stun_session_on_rx_pkt(stun_session* sess, const pj_uint8_t* packet, pj_size_t pkt_size,
                                   unsigned options, pj_size_t* parsed_len, const void* src_addr,
                                   unsigned src_addr_len, void* token);

pj_status_t stun_session_cancel_req(stun_session* sess, stun_tx_data* tdata, pj_bool_t notify,
                                    pj_status_t status);
pj_status_t stun_session_retransmit_req(stun_session* sess, stun_tx_data* tdata);
pj_status_t stun_session_send_data(stun_session* sess, const void* dst_addr, unsigned addr_len,
                                   stun_tx_data* tdata, void* token);
pj_status_t stun_session_send_raw(stun_session* sess, const void* pkt, pj_size_t pkt_len,
                                  const void* dst_addr, unsigned addr_len, void* token);
// Releases a transmit data: a cached response leaves the cache, a pending request leaves the list
// and its transaction ends 2 s later, anything else goes at once.
void stun_msg_destroy_tdata(stun_session* sess, stun_tx_data* tdata);

// Counts for tests and leak checks.
unsigned stun_session_pending_count(stun_session* sess);
unsigned stun_session_cached_count(stun_session* sess);
