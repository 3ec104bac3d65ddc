// A check box: an option drawn as a box, ticked while selected, with its text to the right of it.
// A click toggles it ("selectchanged", then "click"), as any option without a group.
#pragma once

#include "platform/ui/CButtonUI.h"

namespace lumavo::ui {

class CCheckBoxUI : public COptionUI {
public:
    CCheckBoxUI() { SetMark(OptionMark::Tick); }
    const char* GetClass() const override { return "CheckBoxUI"; }

    static constexpr int kBoxSide = kOptionMarkSide;
    static constexpr int kBoxGap = kOptionMarkGap;

    // The box within the control (left of the text padding, centred vertically).
    QRect BoxRect() const { return MarkRect(); }
};

}  // namespace lumavo::ui
