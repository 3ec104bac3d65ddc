// iRelayServer: the relay record that GetRelayServer copies out to the caller (fixed layout).
#pragma once

#include <cstddef>
#include <cstdint>

namespace VYNFramework {

// Operator codes of relays and of the client.
enum RelayIsp : int32_t { kIspLiantong = 0, kIspDianxin = 1, kIspOther = 2 };

struct iRelayServer {
    double dScore = 0;     // 0..5; -1 when a measured value was negative; 0 before a measurement
    double dLossRate = 0;  // of the last valid measurement, in the probe's units
    double dDelay = 0;
    double dJitter = 0;
    double dLateRate = 0;
    int32_t nISP = kIspOther;  // 0 LIANTONG, 1 DIANXIN, 2 any other operator (BGP)
    int32_t nPort = 0;         // the relay's bandwidth-test port
    int32_t nVYNPort = 0;      // the relay's own service port
    char szIP[64] = {};        // dotted IPv4, NUL-terminated
    char szDomain[64] = {};    // the relay's area text, NUL-terminated
};

static_assert(sizeof(iRelayServer) == 184, "iRelayServer crosses the library boundary");
static_assert(offsetof(iRelayServer, dScore) == 0);
static_assert(offsetof(iRelayServer, dLossRate) == 8);
static_assert(offsetof(iRelayServer, dDelay) == 16);
static_assert(offsetof(iRelayServer, dJitter) == 24);
static_assert(offsetof(iRelayServer, dLateRate) == 32);
static_assert(offsetof(iRelayServer, nISP) == 40);
static_assert(offsetof(iRelayServer, nPort) == 44);
static_assert(offsetof(iRelayServer, nVYNPort) == 48);
static_assert(offsetof(iRelayServer, szIP) == 52);
static_assert(offsetof(iRelayServer, szDomain) == 116);

}  // namespace VYNFramework
