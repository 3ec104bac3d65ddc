/*
 * Holds one process-wide router pointer; release and acquire ordering lets a thread that loads it
 * see the router fully built.
 */
#include "transport/InboundRouter.h"

#include <atomic>

namespace VYNFramework {
namespace {
std::atomic<InboundRouter*> g_router{nullptr};
}  // namespace

void InboundRouter::install(InboundRouter* router) {
    g_router.store(router, std::memory_order_release);
}

InboundRouter* InboundRouter::installed() {
    return g_router.load(std::memory_order_acquire);
}

}  // namespace VYNFramework
