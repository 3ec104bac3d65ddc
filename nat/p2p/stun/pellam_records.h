// The C records and callback types of pellam's interface; the records' byte layout is part of it
// (ports in host order, NUL-terminated texts).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One transport address: "host", "srflex" or "relay".
struct StunCandidate {
    char ip[100];
    uint16_t port;
    char type[20];
};

// One STUN/relay server.
struct StunServerAddr {
    int32_t fd;
    char ip[20];
    uint16_t port;
    uint8_t reserved[2];
};

// The candidates of one socket learnt from one server.
struct StunCandidateSet {
    int32_t fd;
    StunCandidate relay;
    StunCandidate srflx;
    StunCandidate host;
    uint8_t reserved[2];
};

// The outcome of one ICE connectivity test (called from the listener's ICE worker).
typedef void (*ICECheckResultCallback)(const char* ip, uint16_t port, const char* type,
                                       int user_data, int type_code);
// A keep-alive allocation failed: reason 0 error answer, 1 relayed address changed, 2 time-out.
typedef void (*KeepAliveFailedCallback)(const char* server_ip, int port, int reason);
}

static_assert(sizeof(StunCandidate) == 122 && alignof(StunCandidate) == 2);
static_assert(sizeof(StunServerAddr) == 28 && offsetof(StunServerAddr, port) == 24);
static_assert(sizeof(StunCandidateSet) == 372 && offsetof(StunCandidateSet, srflx) == 126 &&
              offsetof(StunCandidateSet, host) == 248);
