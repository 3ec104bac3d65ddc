// Internalpeerinfo: one entry of the client's candidate super-node list.
#pragma once

#include <sys/time.h>

#include "protocol/PeerInfo.h"

namespace VYNFramework {

struct Internalpeerinfo {
    peerinfo info;                 // the super node's id, name, addresses and load report
    timeval keepalive_deadline{};  // next keep-alive (the node's clock)
    bool connected = false;        // it has answered lately
    bool access = false;           // the client is logged in through it (at most one entry)
    bool stun = false;             // it serves as the client's relay server
};

}  // namespace VYNFramework
