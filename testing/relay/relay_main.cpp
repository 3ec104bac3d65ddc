// vyn_relay: runs one shaped relay double by hand until stdin closes.
//   vyn_relay <ip> [delay_ms jitter_ms loss_percent cap_kbit]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testing/relay/RelayDouble.h"

// Arguments left out keep the shape's default of 0, and atoi also reads text that is no number as
// 0. The relay answers on its own thread while main only waits for the end of its input.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <ip> [delay_ms jitter_ms loss_percent cap_kbit]\n", argv[0]);
        return 2;
    }
    lumavo::doubles::RelayShape shape;
    if (argc > 2) shape.delay_ms = std::atoi(argv[2]);
    if (argc > 3) shape.jitter_ms = std::atoi(argv[3]);
    if (argc > 4) shape.loss_percent = std::atoi(argv[4]);
    if (argc > 5) shape.cap_kbit = std::atoi(argv[5]);
    lumavo::doubles::RelayDouble relay(argv[1], shape);
    if (!relay.Ready()) return 1;
    std::printf("%s\n", relay.PublishedItem("BEIJING", "DIANXIN", 9000).c_str());
    // Output to a pipe is buffered; without the flush a reading program would not see the item
    // while the relay runs.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
