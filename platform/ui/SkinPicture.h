// Pictures of a skin, read within limits: at most 16,384 pixels a side and Qt's allocation limit.
#pragma once

#include <QImage>
#include <optional>
#include <string>

#include "platform/ui/skin/SkinAttributes.h"

namespace lumavo::ui {

inline constexpr int kMaxPictureSide = 16384;

// The picture of `spec` in `folder` (an absolute file name as it stands), with its fade applied;
// nothing when it cannot be read.
std::optional<QImage> LoadSkinPicture(const std::string& folder, const ImageSpec& spec);

}  // namespace lumavo::ui
