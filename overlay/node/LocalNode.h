// LocalNode: the process's client node as the protocol engine reaches it.
#pragma once

#include "node/Installed.h"

#include <cstdint>

#include "node/Peer.h"
#include "protocol/PeerInfo.h"

namespace VYNFramework {

// The client node derives from this class and installs itself at library load; the builders,
// the router and the transactions find it through instance(). Operations that need a node give
// NULL_POINTER while none is installed. Tests install a node of their own.
//
// The operations below belong to the client's candidate super-node handling and its modes;
// they are called from worker threads and from the transport thread (is_super_node_address).
class LocalNode : public Peer {
public:
    // The installed node or null; install(nullptr) removes it. Not owned.
    static LocalNode* instance() { return Installed<LocalNode>::get(); }
    static void install(LocalNode* node) { Installed<LocalNode>::set(node); }

    // Transaction timer mode (AVERAGE 0, STEP 1) and retransmit mode (FLOOD 0, SLOW 1).
    virtual int get_transaction_timer_mode() const = 0;
    virtual int get_transaction_retransmit_mode() const = 0;
    // Whether a candidate super node shares an address with `peer`; its flags when found.
    virtual bool find_candidate(const peerinfo& peer, bool* connected, bool* access) = 0;
    // Empties the candidate-peer list, then the candidate super-node list.
    virtual int clear_cp_list() = 0;
    // Whether ip:port is one of the transport's local candidate addresses.
    virtual bool is_local_address(const char* ip, uint16_t port) = 0;
    // Whether ip:port belongs to a current super node (for the client: a connected candidate):
    // requests that change the node's state are served only from these.
    virtual bool is_super_node_address(const char* ip, uint16_t port) = 0;
};

}  // namespace VYNFramework
