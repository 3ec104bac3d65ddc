// The STUN client glue (module `pjnath_client`): one `nat_client` record per `stimanager`. It owns
// the engine objects of one server (pool, timer heap, configuration, STUN session, I/O queue),
// gives the session its four handlers, builds the Allocate request and the Send indication,
// processes and classifies received datagrams and runs NAT type detection.
//
// Threads: the session's lock covers the handlers, which run on the thread that feeds a datagram
// (client_process_packet) or polls the timer heap (keep-alive thread, a gathering caller, the
// detection thread). The relayed, mapped and peer addresses are read and written under
// pellam::address_lock(). Only one NAT detection runs in the process at a time; others wait.
#pragma once

#include <netinet/in.h>

#include <atomic>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/stun_config.h"
#include "nat/p2p/stun/pellam_process.h"
#include "pj/pool.h"
#include "pj/types.h"

struct stun_session;
struct pj_timer_heap_t;
struct pj_ioqueue_t;

constexpr unsigned NAT_CLIENT_PKT_SIZE = 1500;
constexpr unsigned NAT_CLIENT_HOST_SIZE = 16;  // at most 15 characters
constexpr unsigned NAT_CLIENT_ALLOCATE_LIFETIME = 600;
constexpr unsigned NAT_CLIENT_BANDWIDTH = 64;

struct nat_client {
    std::atomic<int> sock;  // -1: packets are kept in pkt_buf, never sent
    bool no_socket;         // a client that never has a socket of its own (default server)
    bool detached;          // the socket was taken away for good (under the session's lock)
    char ind_data[NAT_CLIENT_PKT_SIZE];  // DATA of the last indication, zero-terminated
    unsigned ind_len;
    char server_host[NAT_CLIENT_HOST_SIZE];
    char server_port[10];
    char user_id[pellam::kUserIdSize];
    pj_bool_t fingerprint;
    stun_config stun_cfg;
    pj_caching_pool cp;
    bool cp_ready;
    pj_pool_t* pool;
    pj_timer_heap_t* timer_heap;
    stun_session* sess;
    pj_ioqueue_t* ioqueue;
    std::atomic<bool> detect_done;
    sockaddr_in base_addr;
    sockaddr_in server_addr;
    // Learnt addresses, under pellam::address_lock().
    sockaddr_in relay_addr;
    sockaddr_in last_relay_addr;
    sockaddr_in mapped_addr;
    sockaddr_in peer_addr;
    std::atomic<pj_status_t> detect_status;
    std::atomic<int> nat_type;
    unsigned last_msg_type;  // under the session's lock
    unsigned pkt_len;
    pj_uint8_t pkt_buf[NAT_CLIENT_PKT_SIZE];
    KeepAliveFailedCallback keep_alive_cb;
    // ICE side (listener clients run checks; every client has a session).
    ice_sess* ice;
    ice_sess_cand ice_rcand[3];
    unsigned ice_rcand_cnt;
    sockaddr_in ice_src;
    sockaddr_in local_relay;
    sockaddr_in peer_relay;
    ICECheckResultCallback ice_cb;
    int ice_cb_user;  // the slot index of the running test
    int controlling;
    std::atomic<bool> ice_quit;
    std::atomic<bool> ice_reported;  // set before the one callback of a listening period
    bool ice_test_started;
};

// Creates the engine objects; 70004 (and nothing made) for socket -1 unless no_socket is set.
pj_status_t client_create(nat_client* client);
void client_destroy(nat_client* client);
void client_init_stun_config(stun_config* cfg, pj_pool_factory* pf, unsigned options,
                             pj_ioqueue_t* ioqueue, pj_timer_heap_t* timer_heap, pj_bool_t dump);

// An Allocate request (USERID, BANDWIDTH 64, LIFETIME 600 or 0) on `sock` within the budget.
pj_status_t client_send_allocate(int sock, bool lifetime, nat_client* client, unsigned budget_msec);
// A Send indication to the learnt peer with the payload, encoded into out (room *length, at
// least the encoded size up to 1500); *length becomes its size. 70004 without a peer.
pj_status_t client_create_send_indication(nat_client* client, char* out, const char* payload,
                                          int* length, int out_size);
// Whether the datagram passes the one-datagram check of the dialect.
bool client_is_stun(const pj_uint8_t* data, pj_size_t len);
// Takes the socket away for good: once this returns no packet of the client is sent on it (every
// send and every change of the socket happens under the session's lock).
void client_detach_socket(nat_client* client);
// Sets the client's socket unless it was detached (under the session's lock).
void client_set_socket(nat_client* client, int sock);
// Feeds a datagram to the session: 1 accepted (type and relayed address copied out), 0 not STUN
// or refused.
int client_process_packet(nat_client* client, const pj_uint8_t* data, pj_size_t len,
                          const sockaddr_in* src, int src_len, unsigned* type, int* flag,
                          sockaddr_in* relay);
// Classifies a datagram the application received: 1 Allocate success, 2 Binding, 3 Send or Data
// indication (DATA copied to out, room *out_len, its length to *out_len), 4 Allocate error,
// 0 anything else. `out` may be `data`.
int client_decode_packet(nat_client* client, const pj_uint8_t* data, pj_size_t len,
                         pj_uint8_t* out, pj_size_t* out_len);
// Runs one NAT detection against the server (one at a time in the process) and waits for it;
// the detection status, with the type and Test I's mapped address left in the record.
pj_status_t client_detect_nat(nat_client* client);

// ICE glue: the client's ICE session (made by client_create), its candidates and checks.
pj_status_t client_create_ice(nat_client* client);
void client_ice_destroy(nat_client* client);
pj_status_t client_add_host_cand(nat_client* client, const sockaddr_in* addr);
pj_status_t client_add_srflx_cand(nat_client* client, const sockaddr_in* addr);
// The next remote candidate (host or server reflexive); 70010 when the 3 places are taken.
pj_status_t client_init_remote_cand(nat_client* client, int type, const sockaddr_in* addr);
// Creates the check list from the remote candidates and starts the checks.
pj_status_t client_start_check(nat_client* client, unsigned timeout_msec, int user_data);
// One pass of a listener's worker: timers, then at most one datagram (waits at most 50 ms,
// never past the next due timer, and returns early when `wake_fd` becomes readable).
void client_ice_pass(nat_client* client, int wake_fd);
const char* client_cand_type_name(int type);

// Copies of the learnt addresses (under the address lock).
sockaddr_in client_relay_addr(nat_client* client);
sockaddr_in client_mapped_addr(nat_client* client);
sockaddr_in client_peer_addr(nat_client* client);
