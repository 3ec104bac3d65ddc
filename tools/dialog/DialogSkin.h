// The kit skin of a dialog table: a caption band with the caption and a close box over the
// dialog area ("DialogArea"), whose controls carry their ids as names and their pixel
// rectangles as `pos`. WenQuanYi stands in for the resource's font at the same point size.
#pragma once

#include <string>

#include "tools/dialog/DialogTemplate.h"
#include "tools/dialog/DialogUnits.h"

class QFont;

namespace lumavo::tools {

inline constexpr int kDialogCaptionHeight = 26;
inline constexpr const char* kDialogCloseBox = "closebtn";

// Pixels of a point size at 96 dots per inch.
int PointsToPixels(int points);
// The font the dialog's controls use.
QFont DialogFont(const DialogTemplate& dialog);
std::string MakeDialogSkin(const DialogTemplate& dialog, DialogBaseUnits units);

}  // namespace lumavo::tools
