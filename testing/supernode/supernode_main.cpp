// vyn_supernode: runs the super-node double on 127.0.0.1 until interrupted, answering every
// request with 200 (a published value is stored by the node asked and found by lookups at any
// node), and prints one line per datagram: direction, node, peer address, class,
// method, status and transaction id (never a payload, session or credential).
// `--put KEY OWNER VALUE` (repeatable) puts a record that every lookup of KEY lists
// (SuperNodeDouble::Put), e.g. --put SignalTraverser sig1 udp:127.0.0.1:5060.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "protocol/Method.h"
#include "testing/process/StopSignals.h"
#include "testing/supernode/SuperNodeDouble.h"

using lumavo::doubles::SnDatagram;
using lumavo::doubles::SuperNodeDouble;

int main(int argc, char** argv) {
    const lumavo::doubles::StopSignals stop;  // before the double's threads start

    SuperNodeDouble sn;
    if (!sn.Ready()) {
        std::fprintf(stderr, "cannot bind the nodes on %s\n", SuperNodeDouble::Ip());
        return 1;
    }
    for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node) {
        sn.Script(node, VYNFramework::METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
    }
    for (int i = 1; i < argc; i += 4) {
        if (std::strcmp(argv[i], "--put") != 0 || i + 3 >= argc) {
            std::fprintf(stderr, "usage: %s [--put KEY OWNER VALUE]...\n", argv[0]);
            return 2;
        }
        sn.Put(argv[i + 1], argv[i + 2], argv[i + 3]);
    }
    const char* const roles[] = {"bootstrap", "join-1", "join-2", "remote-peer"};
    for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node) {
        std::printf("%s %s:%u\n", roles[node], SuperNodeDouble::Ip(), sn.Port(node));
    }
    std::fflush(stdout);

    size_t printed = 0;
    stop.ServeUntilStopped([&] {
        const std::vector<SnDatagram> record = sn.Datagrams();
        for (; printed < record.size(); ++printed) {
            const SnDatagram& d = record[printed];
            std::printf("%s %-11s %s:%u class=%u%s method=%s status=%u tid=%u%s\n",
                        d.inbound ? "<-" : "->", roles[d.node], d.peer_ip.c_str(), d.peer_port,
                        d.msg_class, d.ack ? " ack" : "", VYNFramework::method_name(d.method),
                        d.status, d.transaction_id, d.wrapped ? " wrapped" : "");
        }
        std::fflush(stdout);
    });
    return 0;
}
