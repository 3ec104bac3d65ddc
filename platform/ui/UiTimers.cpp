/*
 * Runs window timers on the clock in force, a Qt one by default. SetTimer wraps the window, id and
 * procedure into a callback and hands it to the clock under the pair of window and id, by which
 * KillTimer later stops it. A timer stays with the clock that started it and KillTimer asks only
 * the current one, so a clock is best installed before the first timer starts.
 */
#include "platform/ui/UiTimers.h"

#include <QTimer>
#include <map>
#include <memory>

#include "platform/ui/CWindowWnd.h"

namespace lumavo::ui {
namespace {

// Qt timers by key; a timer whose callback replaces or stops it is deleted later, never under
// its own signal.
class QtTimerClock : public winmsg::ITimerClock {
public:
    void Start(winmsg::TimerKey key, uint32_t intervalMs, std::function<void()> fire) override {
        // Without this a replaced QTimer would keep firing after the map forgot it.
        Stop(key);
        auto* timer = new QTimer();
        // A Qt interval of 0 would fire on every pass of the event loop.
        timer->setInterval(static_cast<int>(std::max<uint32_t>(intervalMs, 1)));
        QObject::connect(timer, &QTimer::timeout, std::move(fire));
        timer->start();
        m_timers[key] = timer;
    }
    bool Stop(winmsg::TimerKey key) override {
        const auto it = m_timers.find(key);
        if (it == m_timers.end()) return false;
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
        return true;
    }
    void StopAll(const void* owner) override {
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->first.owner == owner) {
                it->second->stop();
                it->second->deleteLater();
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::map<winmsg::TimerKey, QTimer*> m_timers;
};

winmsg::ITimerClock* g_installedClock = nullptr;

}  // namespace

winmsg::ITimerClock& TimerClock() {
    static QtTimerClock* qtClock = new QtTimerClock();
    return g_installedClock ? *g_installedClock : *qtClock;
}

void SetTimerClock(winmsg::ITimerClock* clock) { g_installedClock = clock; }

uintptr_t SetTimer(HWND hWnd, uintptr_t id, uint32_t elapseMs, TIMERPROC proc) {
    if (!IsWindow(hWnd)) return 0;
    TimerClock().Start({hWnd, id}, elapseMs, [hWnd, id, proc] {
        // A window can go without killing its timers; the first late tick then stops all of them.
        if (!IsWindow(hWnd)) {
            TimerClock().StopAll(hWnd);
            return;
        }
        if (proc) {
            proc(hWnd, WM_TIMER, id, 0);
        } else {
            SendMessage(hWnd, WM_TIMER, id, 0);
        }
    });
    // Zero means failure, so id 0 reports 1; the timer is still keyed by 0, and KillTimer needs
    // that.
    return id == 0 ? 1 : id;
}

bool KillTimer(HWND hWnd, uintptr_t id) { return TimerClock().Stop({hWnd, id}); }

}  // namespace lumavo::ui
