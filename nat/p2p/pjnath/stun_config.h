// The engine configuration (`stun_config`): filled by the owner of sessions and detections and read
// by the engine; the owner keeps it alive longer than everything made with it.
#pragma once

#include "pj/types.h"

struct pj_pool_factory;
struct pj_ioqueue_t;
struct pj_timer_heap_t;

struct stun_config {
    pj_pool_factory* pf;
    unsigned options;
    pj_ioqueue_t* ioqueue;        // used by NAT detection only
    pj_timer_heap_t* timer_heap;  // every timer of the engine
    unsigned rto_msec;            // first retransmission wait (the library sets 100)
    unsigned res_cache_msec;      // response cache time (the library sets 10000)
    pj_bool_t dump_data_ind;      // 0: Data indications are left out of the message log
};

constexpr unsigned STUN_RTO_MSEC = 100;
constexpr unsigned STUN_RES_CACHE_MSEC = 10000;

// Fills cfg; first wait and cache time get the library's values.
void stun_config_init(stun_config* cfg, pj_pool_factory* pf, unsigned options, pj_ioqueue_t* ioqueue,
                      pj_timer_heap_t* timer_heap, pj_bool_t dump_data_ind);
