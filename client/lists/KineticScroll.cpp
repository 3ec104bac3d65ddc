/*
 * Turns wheel notches and flicks into a speed and a step count, which Step uses up tick by tick. A
 * positive speed scrolls towards position 0.
 */
#include "client/lists/KineticScroll.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::client {

double KineticScroll::Fade() const {
    if (m_total == 0) return 0.0;
    const double ratio = static_cast<double>(m_remaining) / static_cast<double>(m_total);
    return ratio * ratio;
}

void KineticScroll::SetSteps() {
    // Speed 8 gives 5 * 2 = 10 steps, as the root is cut to 2.
    m_total = 5u * static_cast<unsigned>(std::sqrt(static_cast<double>(std::abs(m_delta))));
    m_remaining = m_total;
}

void KineticScroll::Wheel(ui::CContainerUI& list, ui::WPARAM wParam) {
    // Builds on the speed still left: one step after a notch up, 8 has faded to 6, so another
    // gives 14 and a notch down 6 - 12 = -6.
    const int base = static_cast<int>(Fade() * m_delta);
    switch (wParam & 0xFFFF) {
        case ui::SB_LINEUP:
            m_delta = m_delta >= 0 ? base + 8 : base + 12;
            break;
        case ui::SB_LINEDOWN:
            m_delta = m_delta > 0 ? base - 12 : base - 8;
            break;
        default:
            break;
    }
    m_delta = std::clamp(m_delta, -100, 100);
    SetSteps();
    if (ui::CPaintManagerUI* manager = list.GetManager()) manager->SetTimer(&list, kTimerId, kTickMs);
}

void KineticScroll::Flick(int dy) {
    m_delta = std::clamp(dy, -120, 120);
    SetSteps();
}

bool KineticScroll::Step(ui::CContainerUI& list) {
    if (m_remaining > 0) {
        --m_remaining;
        const int d = static_cast<int>(Fade() * m_delta);
        const int cy = list.GetScrollPos();
        if ((d > 0 && cy != 0) || (d < 0 && cy != list.GetScrollRange())) {
            list.SetScrollPos(0, cy - d);
            return true;
        }
    }
    // Reached when the steps run out, at either end of the list, or once the faded distance
    // truncates to 0.
    Reset();
    if (ui::CPaintManagerUI* manager = list.GetManager()) manager->KillTimer(&list, kTimerId);
    return false;
}

}  // namespace lumavo::client
