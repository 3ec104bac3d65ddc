// The mark an option shows its state by: a box ticked while selected (a check box), or a ring with a
// dot while selected (one of a pair or group that acts as one choice).
#pragma once

#include <QRect>

class QPainter;

namespace lumavo::ui {

enum class OptionMark { None, Tick, Dot };

struct OptionMarkState {
    bool selected = false;
    bool enabled = true;
    bool hot = false;  // under the pointer or pressed
};

inline constexpr int kOptionMarkSide = 14;  // pixels, the border included
inline constexpr int kOptionMarkGap = 6;    // pixels between the mark and the text

void DrawOptionMark(QPainter& painter, const QRect& box, OptionMark mark, const OptionMarkState& state);

}  // namespace lumavo::ui
