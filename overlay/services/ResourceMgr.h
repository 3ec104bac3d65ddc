// ResourceMgr: the value store, with its own timer thread and 1000 ms periodic task.
//
// Placeholder until the value store is built: the timer facade and task the framework starts and
// stops, and an empty publish table. Same names as the value store.
#pragma once

#include <cstdint>

#include "log/Logger.h"
#include "node/Client.h"
#include "src/sys/LazyInstance.h"
#include "timer/VYNTimer.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

class ResourceMgr : public VYNTimerTask, public VYNTimer {
public:
    static constexpr int32_t kPeriodMs = 1000;

    static ResourceMgr* instance() {
        return slot().get([] { return new ResourceMgr(); });
    }
    // Deletes the value store (its thread stopped first by the framework stop).
    static void release() { slot().release(); }

    // The periodic task: drives the client node's keep-alives, reboot and self-check;
    // publications are refreshed here once the value store exists.
    int on_timeout(const TimeValue&, void*) override { return g_client.on_timer(); }

    void set_timer_id(int32_t id) { m_timer_id = id; }
    int32_t get_timer_id() const { return m_timer_id; }
    int clear_publish_table() {
        m_log.debug("Clear publish table");
        return 0;
    }

private:
    ResourceMgr() : VYNTimer("ResourceMgr") {}
    static LazyInstance<ResourceMgr>& slot() {
        static LazyInstance<ResourceMgr> instance;
        return instance;
    }

    int32_t m_timer_id = 0;
    Logger m_log{"ResourceMgr"};
};

}  // namespace VYNFramework
