// A check box: an option drawn as a box, ticked while selected, with its text to the right of it.
// A click toggles it ("selectchanged", then "click"), as any option without a group.
#pragma once

#include "platform/ui/CButtonUI.h"

namespace lumavo::ui {

class CCheckBoxUI : public COptionUI {
public:
    const char* GetClass() const override { return "CheckBoxUI"; }

    static constexpr int kBoxSide = 14;  // pixels, the box's border included
    static constexpr int kBoxGap = 6;    // pixels between the box and the text

    // The box within the control (left of the text padding, centred vertically).
    QRect BoxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    int TextFlags() const override;
};

}  // namespace lumavo::ui
