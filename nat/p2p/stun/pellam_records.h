// The C records of pellam's interface; their byte layout is part of it (ports in host order,
// NUL-terminated texts).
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
}

static_assert(sizeof(StunCandidate) == 122 && alignof(StunCandidate) == 2);
static_assert(sizeof(StunServerAddr) == 28 && offsetof(StunServerAddr, port) == 24);
static_assert(sizeof(StunCandidateSet) == 372 && offsetof(StunCandidateSet, srflx) == 126 &&
              offsetof(StunCandidateSet, host) == 248);
