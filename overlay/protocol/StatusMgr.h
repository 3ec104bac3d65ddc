// StatusMgr: the inbound router of received VYNP datagrams.
//
// Placeholder until the protocol engine's router is built: it takes every datagram and only
// counts it, so that the framework's receive path runs end to end. Same names as the router.
#pragma once

#include <atomic>
#include <cstdint>

#include "ResultCode.h"
#include "src/sys/LazyInstance.h"
#include "transport/InboundRouter.h"

namespace VYNFramework {

class StatusMgr : public InboundRouter {
public:
    // The router, created on first use under its creation mutex.
    static StatusMgr* instance() {
        return slot().get([] { return new StatusMgr(); });
    }
    // Deletes the router (the transport thread has stopped and the router is uninstalled).
    static void release() { slot().release(); }

    int on_message(const char*, int, const char*, uint16_t, int, bool) override {
        m_received.fetch_add(1, std::memory_order_relaxed);
        return SUCCESS;
    }
    // Datagrams handed to the router since it was created.
    uint64_t received() const { return m_received.load(std::memory_order_relaxed); }

private:
    StatusMgr() = default;
    static LazyInstance<StatusMgr>& slot() {
        static LazyInstance<StatusMgr> instance;
        return instance;
    }

    std::atomic<uint64_t> m_received{0};
};

}  // namespace VYNFramework
