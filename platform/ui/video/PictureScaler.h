// PictureScaler: an I420 picture to a 32-bit area (Qt's RGB32 / little-endian BGRA), scaled with
// its aspect kept and black bars around it. Conversion and scaling are libswscale's, in one pass.
// One thread at a time (the GUI thread); the scaling context is kept while the sizes stay.
#pragma once

#include <cstdint>

#include "platform/ui/video/I420Picture.h"

struct SwsContext;

namespace lumavo::video {

struct AreaRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const AreaRect&) const = default;
};

// The largest rectangle of the picture's shape inside the area, centred, with even sizes and
// offsets (chroma stays aligned); empty when either size is not positive.
AreaRect FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

class PictureScaler {
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Paints `picture` into the area (`stride` bytes a row, 4 bytes a pixel): black bars, the
    // picture in FitRect. False (the area left black) when the picture is empty or cannot be
    // scaled.
    bool Paint(const I420Picture& picture, uint8_t* area, int areaWidth, int areaHeight, int stride);

private:
    SwsContext* m_context = nullptr;
};

}  // namespace lumavo::video
