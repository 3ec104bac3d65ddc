/*
 * Holds one process-wide length in an atomic; relaxed order is enough because the number stands
 * alone and publishes no other data.
 */
#include "protocol/NodeIdLength.h"

#include <atomic>

namespace VYNFramework {
namespace {
std::atomic<int32_t> g_node_id_length{kDefaultNodeIdLength};
}

int32_t node_id_length() {
    return g_node_id_length.load(std::memory_order_relaxed);
}

bool set_node_id_length(int32_t length) {
    if (length < 1 || length > kMaxNodeIdLength) return false;
    g_node_id_length.store(length, std::memory_order_relaxed);
    return true;
}

}  // namespace VYNFramework
