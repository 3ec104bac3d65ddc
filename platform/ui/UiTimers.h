// The kit's timers, all on one clock seam: window timers (WM_TIMER or a procedure) and control
// timers (UIEVENT_TIMER). Setting an id that runs replaces it. The real clock runs on Qt timers;
// tests install a ManualTimerClock. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/UiTypes.h"
#include "platform/winmsg/TimerClock.h"

namespace lumavo::ui {

using TIMERPROC = void (*)(HWND, UINT, uintptr_t, uint32_t);

// The clock in force; `SetTimerClock(nullptr)` restores Qt's.
winmsg::ITimerClock& TimerClock();
void SetTimerClock(winmsg::ITimerClock* clock);

// A window timer: WM_TIMER with the id to the window, or the procedure when one is given.
uintptr_t SetTimer(HWND hWnd, uintptr_t id, uint32_t elapseMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND hWnd, uintptr_t id);

}  // namespace lumavo::ui
