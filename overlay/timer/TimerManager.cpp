#include "timer/TimerManager.h"

#include "src/sys/LazyInstance.h"

namespace VYNFramework {
namespace {
LazyInstance<TimerManager> g_instance;
}  // namespace

TimerManager::TimerManager() : VYNTimer("TimerManager") {}

TimerManager* TimerManager::instance() {
    return g_instance.get([] { return new TimerManager(); });
}

void TimerManager::release() {
    g_instance.release();
}

}  // namespace VYNFramework
