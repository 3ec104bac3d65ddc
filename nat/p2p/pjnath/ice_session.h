// An ICE session of the dialect (module `ice_session`, RFC 5245 for one media stream): local and
// remote candidates, the check list and the valid list, one STUN session per component, 1-ms
// pacing of the checks and an overall time-out set by the owner. Checks use aggressive
// nomination; completion is reported to the owner only through the ICE_NOMINATE_RESULT exchange
// between the two agents, or by the time-out.
//
// Threads: one recursive mutex covers the session and its components' STUN sessions (also their
// timers), so the owner's thread that polls the timer heap and feeds datagrams and its API calls
// on other threads may meet. The owner holds the mutex around ice_sess_on_rx_pkt.
#pragma once

#include <netinet/in.h>

#include "nat/p2p/pjnath/stun_config.h"
#include "pj/list.h"
#include "pj/timer.h"
#include "pj/types.h"

struct pj_pool_t;
struct pj_mutex_t;
struct stun_session;
struct stun_tx_data;

constexpr unsigned ICE_MAX_CAND = 16;
constexpr unsigned ICE_MAX_CHECKS = 50;
constexpr unsigned ICE_MAX_COMP = 2;
constexpr unsigned ICE_MAX_EARLY_CHECKS = 16;
constexpr unsigned ICE_CHECK_BUDGET_MSEC = 2000;

enum ice_cand_type {
    ICE_CAND_TYPE_HOST = 0,
    ICE_CAND_TYPE_SRFLX = 1,
    ICE_CAND_TYPE_PRFLX = 2,
    ICE_CAND_TYPE_RELAYED = 3,
};

enum ice_sess_role {
    ICE_ROLE_UNKNOWN = 0,
    ICE_ROLE_CONTROLLED = 1,
    ICE_ROLE_CONTROLLING = 2,
};

enum ice_check_state {
    ICE_CHECK_FROZEN = 0,
    ICE_CHECK_WAITING = 1,
    ICE_CHECK_IN_PROGRESS = 2,
    ICE_CHECK_SUCCEEDED = 3,
    ICE_CHECK_FAILED = 4,
};

enum ice_clist_state { ICE_CLIST_IDLE = 0, ICE_CLIST_RUNNING = 1, ICE_CLIST_COMPLETED = 2 };

struct ice_sess_cand {
    unsigned comp_id;
    int type;
    char foundation[32];
    pj_uint32_t prio;
    sockaddr_in addr;
    sockaddr_in base_addr;
    sockaddr_in rel_addr;
};

struct ice_sess_check {
    ice_sess_cand* lcand;
    ice_sess_cand* rcand;
    pj_uint64_t prio;
    int state;
    stun_tx_data* tdata;  // the request while one runs
    pj_bool_t nominated;
    pj_status_t err_code;
};

struct ice_sess_checklist {
    int state;
    unsigned count;
    ice_sess_check checks[ICE_MAX_CHECKS];
    pj_timer_entry timer;  // pacing
};

struct ice_sess_valid_list {
    unsigned count;
    ice_sess_check checks[ICE_MAX_CHECKS];
};

struct ice_sess;

// A component: its STUN session and its nominated check.
struct ice_sess_comp {
    ice_sess* ice;
    unsigned comp_id;
    stun_session* stun_sess;
    ice_sess_check* valid_check;
};

// A Binding request that leads to a triggered check.
struct ice_rx_check {
    PJ_DECL_LIST_MEMBER(ice_rx_check);
    unsigned comp_id;
    sockaddr_in src_addr;
    unsigned src_addr_len;
    pj_bool_t use_candidate;
    pj_uint32_t priority;
    int role_attr;  // 0 none, STUN_ATTR_ICE_CONTROLLING or STUN_ATTR_ICE_CONTROLLED
    pj_uint64_t peer_tie_breaker;
};

struct ice_sess_cb {
    void (*on_ice_complete)(ice_sess* ice, pj_status_t status);
    pj_status_t (*on_tx_pkt)(ice_sess* ice, unsigned comp_id, const void* pkt, pj_size_t size,
                             const void* dst_addr, unsigned dst_addr_len);
};

struct ice_sess {
    char obj_name[32];
    pj_pool_t* pool;
    pj_mutex_t* mutex;
    void* user_data;
    int role;
    pj_uint64_t tie_breaker;
    pj_uint8_t prefs[4];
    pj_bool_t is_complete;
    pj_status_t ice_status;
    pj_bool_t nominate_reported;  // the ICE_NOMINATE_RESULT exchange reported once
    pj_timer_entry timeout_timer;
    unsigned timeout_msec;
    ice_sess_cb cb;
    stun_config stun_cfg;
    char rx_ufrag[64];   // remote ufrag
    char tx_uname[130];  // outgoing user name: remote ufrag ":" local ufrag
    char rx_pass[64];    // remote password
    char tx_ufrag[64];   // local ufrag
    char rx_uname[130];  // incoming user name: local ufrag ":" remote ufrag
    char tx_pass[64];    // local password
    unsigned comp_cnt;
    ice_sess_comp comp[ICE_MAX_COMP];
    unsigned lcand_cnt;
    ice_sess_cand lcand[ICE_MAX_CAND];
    unsigned rcand_cnt;
    ice_sess_cand rcand[ICE_MAX_CAND];
    ice_rx_check early_check;  // list head
    unsigned early_count;
    ice_sess_checklist clist;
    ice_sess_valid_list valid_list;
};

const char* ice_get_cand_type_name(int type);
const char* ice_get_role_name(int role);
const char* ice_get_check_state_name(int state);
// "%c%x": the type letter and the base's IPv4 address in host order.
void ice_calc_foundation(char* buf, std::size_t size, int type, const sockaddr_in* base);
pj_uint32_t ice_calc_cand_prio(const ice_sess* ice, int type, pj_uint32_t local_pref,
                               unsigned comp_id);
// The pair priority of RFC 5245 5.7.2 from this agent's role.
pj_uint64_t ice_calc_pair_prio(const ice_sess* ice, const ice_sess_cand* lcand,
                               const ice_sess_cand* rcand);
// Sorts checks by priority, highest first (selection: each place takes the first highest).
void ice_sort_checks(ice_sess_check* checks, unsigned count);
// Equal IPv4 address and port.
bool ice_same_addr(const sockaddr_in& a, const sockaddr_in& b);

pj_status_t ice_sess_create(stun_config* cfg, const char* name, int role, unsigned comp_cnt,
                            const ice_sess_cb* cb, const char* local_ufrag,
                            const char* local_passwd, ice_sess** out);
pj_status_t ice_sess_destroy(ice_sess* ice);
pj_status_t ice_sess_change_role(ice_sess* ice, int role);
pj_status_t ice_sess_set_prefs(ice_sess* ice, const pj_uint8_t prefs[4]);
pj_status_t ice_sess_add_cand(ice_sess* ice, unsigned comp_id, int type, pj_uint32_t local_pref,
                              const char* foundation, const sockaddr_in* addr,
                              const sockaddr_in* base_addr, const sockaddr_in* rel_addr,
                              int addr_len, unsigned* cand_id);
pj_status_t ice_sess_find_default_cand(ice_sess* ice, unsigned comp_id, int* cand_id);
pj_status_t ice_sess_create_check_list(ice_sess* ice, const char* rem_ufrag, const char* rem_passwd,
                                       unsigned rcand_cnt, const ice_sess_cand rcand[]);
// Arms the overall time-out (ice->timeout_msec) and starts the checks.
pj_status_t ice_sess_start_check(ice_sess* ice);
pj_status_t ice_sess_send_data(ice_sess* ice, unsigned comp_id, const void* data,
                               pj_size_t data_len);
pj_status_t ice_sess_on_rx_pkt(ice_sess* ice, unsigned comp_id, const void* pkt, pj_size_t pkt_size,
                               const void* src_addr, unsigned src_addr_len);

// Internal to the engine (ice_checks.cpp): the STUN handlers and the check machinery.
pj_status_t ice_perform_check(ice_sess* ice, ice_sess_checklist* clist, unsigned index);
void ice_handle_incoming_check(ice_sess* ice, const ice_rx_check* rcheck);
void ice_install_stun_handlers(struct stun_session_cb* cb);
void ice_check_set_state(ice_sess* ice, ice_sess_check* check, int state, pj_status_t err);
void ice_check_text(const ice_sess* ice, const ice_sess_check* check, char* buf, std::size_t size);
