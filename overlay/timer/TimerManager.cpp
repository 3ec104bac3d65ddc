/*
 * Keeps the timer facade in a file-local holder; the lambda may call the private constructor
 * because it sits in a member function.
 */
#include "timer/TimerManager.h"

#include "src/sys/LazyInstance.h"

namespace VYNFramework {
namespace {
LazyInstance<TimerManager> g_timer_manager;
}  // namespace

TimerManager::TimerManager() : VYNTimer("TimerManager") {}

TimerManager* TimerManager::instance() {
    return g_timer_manager.get([] { return new TimerManager(); });
}

void TimerManager::release() {
    g_timer_manager.release();
}

}  // namespace VYNFramework
