/*
 * Keeps the scale in one atomic, so any thread may read it while another sets it.
 */
#include "services/RelayTiming.h"

#include <atomic>

#include "platform/bandwidth/ProbeService.h"

namespace VYNFramework {
namespace {

std::atomic<int> g_relay_second_ms{1000};

}  // namespace

void set_relay_second_ms(int ms) {
    g_relay_second_ms.store(ms > 0 ? ms : 1000);
    lumavo::bandwidth::ProbeService::process().set_second_ms(relay_second_ms());
}

int relay_second_ms() { return g_relay_second_ms.load(); }

int relay_ms(int64_t ms) {
    // At 50 ms a second, 2000 becomes 100, while 10 gives 0 and is raised to 1.
    const int64_t scaled = ms * relay_second_ms() / 1000;
    return scaled < 1 ? 1 : static_cast<int>(scaled);
}

}  // namespace VYNFramework
