// Dialog units to pixels with a font's base units: the average width of the 52 Latin letters
// and the line height. x pixels = x * baseX / 4, y pixels = y * baseY / 8.
#pragma once

#include "platform/ui/skin/SkinAttributes.h"

class QFont;

namespace lumavo::tools {

struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// The pixel rectangle (left, top, right, bottom) of a dialog-unit rectangle.
ui::SkinRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);

}  // namespace lumavo::tools
