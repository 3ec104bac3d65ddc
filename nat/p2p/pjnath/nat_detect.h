// NAT type detection (module `nat_detect`): the classic tests of RFC 3489 section 10.1 (Test I, II,
// III and IB) against a server of the dialect, decided by one table.
//
// A detection owns a UDP socket on the configuration's I/O queue, one STUN session (its lock guards
// the whole detection), and one timer on the configuration's timer heap. It ends by calling the
// owner's callback once, with the lock held, on the thread that polls the heap or the queue, and
// is destroyed on the next timer poll; the owner keeps polling until then.
#pragma once

#include <netinet/in.h>

#include "pj/types.h"

struct stun_config;

enum stun_nat_type {
    STUN_NAT_TYPE_UNKNOWN = 0,
    STUN_NAT_TYPE_ERR_UNKNOWN = 1,
    STUN_NAT_TYPE_OPEN = 2,
    STUN_NAT_TYPE_BLOCKED = 3,
    STUN_NAT_TYPE_SYMMETRIC_UDP = 4,
    STUN_NAT_TYPE_FULL_CONE = 5,
    STUN_NAT_TYPE_SYMMETRIC = 6,
    STUN_NAT_TYPE_RESTRICTED = 7,
    STUN_NAT_TYPE_PORT_RESTRICTED = 8,
};

struct nat_detect_result {
    pj_status_t status;  // 0 when a type was decided
    char status_text[80];
    int nat_type;
    const char* nat_type_name;
    sockaddr_in mapped_addr;  // what Test I learnt (zero when nothing)
};

using nat_detect_cb = void (*)(void* user_data, const nat_detect_result* result);

// 0: the callback comes later. The configuration needs a pool factory, an I/O queue and a timer
// heap (else 70004); start failures are returned and no callback comes.
pj_status_t stun_detect_nat_type(const sockaddr_in* server, stun_config* cfg, void* user_data,
                                 nat_detect_cb cb);
// The type's name; "*Invalid*" outside 0..8.
const char* stun_get_nat_name(int type);
