// Pictures of a skin, read within limits: at most 16,384 pixels a side and Qt's allocation limit.
#pragma once

#include <QImage>
#include <QRect>
#include <optional>
#include <string>

#include "platform/ui/skin/SkinAttributes.h"

class QPainter;

namespace lumavo::ui {

inline constexpr int kMaxPictureSide = 16384;

// The picture of `spec` in `folder` (an absolute file name as it stands), with its fade applied;
// nothing when it cannot be read.
std::optional<QImage> LoadSkinPicture(const std::string& folder, const ImageSpec& spec);

// Draws `picture` on `target` stretched by its corners: the four corners keep their size, the edges
// stretch along themselves and the middle both ways (the whole picture stretched when `corner` is empty).
void DrawSkinPicture(QPainter& painter, const QRect& target, const QImage& picture, const SkinRect& corner);

}  // namespace lumavo::ui
