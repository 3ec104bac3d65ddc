// The eased scroll motion shared by the own lists: a speed (pixels per step) that decays
// quadratically over its steps. A wheel notch adds 8 pixels of speed in its direction (12 against
// the running direction); a flick starts from the pointer's last move. One step runs per tick of
// the list's timer 10 (50 ms). GUI thread only; the list owns its instance.
#pragma once

#include "platform/ui/CContainerUI.h"

namespace lumavo::client {

class KineticScroll {
public:
    static constexpr unsigned kTimerId = 10;
    static constexpr unsigned kTickMs = 50;

    int Delta() const { return m_delta; }
    unsigned Total() const { return m_total; }
    unsigned Remaining() const { return m_remaining; }
    bool Idle() const { return m_delta == 0 && m_total == 0 && m_remaining == 0; }

    // A wheel notch (low word of wParam: 0 line up, 1 line down); starts timer 10 on `list`.
    void Wheel(ui::CContainerUI& list, ui::WPARAM wParam);
    // Starts a flick of `dy` pixels (clamped to -120..120) on the running timer.
    void Flick(int dy);
    // One timer step: scrolls `list` and returns true, or ends the motion (timer 10 killed).
    bool Step(ui::CContainerUI& list);
    // Back to rest; the caller handles the timer.
    void Reset() { m_delta = 0, m_total = 0, m_remaining = 0; }

private:
    double Fade() const;
    void SetSteps();

    int m_delta = 0;
    unsigned m_total = 0;
    unsigned m_remaining = 0;
};

// A list whose mouse input is off hands mouse events to its parent; true when it did so (without
// a parent `fallback` runs).
template <class Fallback>
bool PassMouseWhenDisabled(ui::CControlUI& list, ui::TEventUI& event, Fallback fallback) {
    if (list.IsMouseEnabled()) return false;
    if (event.Type <= ui::UIEVENT__MOUSEBEGIN || event.Type >= ui::UIEVENT__MOUSEEND) return false;
    if (ui::CControlUI* parent = list.GetParent()) {
        parent->DoEvent(event);
    } else {
        fallback(event);
    }
    return true;
}

}  // namespace lumavo::client
