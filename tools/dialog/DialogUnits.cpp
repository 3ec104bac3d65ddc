/*
 * Measures a font to get the base units of a dialog and scales dialog-unit rectangles to pixels
 * with them.
 */
#include "tools/dialog/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace lumavo::tools {

namespace {

int ScaleUnits(int value, int base, int divisor) {
    // Rounded like MulDiv.
    const long long product = static_cast<long long>(value) * base;
    // Half the divisor is added with the product's sign, so halves round away from zero: 6 / 4
    // gives 2 and -6 / 4 gives -2.
    return static_cast<int>((product + (product >= 0 ? divisor / 2 : -divisor / 2)) / divisor);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounded average of 52 letters: a width of 345 gives (13 + 1) / 2 = 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

ui::SkinRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) {
    const int left = ScaleUnits(x, units.x, 4);
    const int top = ScaleUnits(y, units.y, 8);
    // Sizes are scaled apart from the position, so equal controls stay equally large wherever they
    // stand.
    return {left, top, left + ScaleUnits(cx, units.x, 4), top + ScaleUnits(cy, units.y, 8)};
}

}  // namespace lumavo::tools
