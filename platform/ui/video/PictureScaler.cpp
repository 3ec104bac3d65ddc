/*
 * Fits an I420 picture into a 32-bit area and paints it there. FitRect works out the rectangle in
 * integers; Paint blackens the bars around it and lets libswscale convert and scale the planes
 * straight into the middle. The scaling context is carried from one Paint to the next.
 */
#include "platform/ui/video/PictureScaler.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumavo::video {

// For 640x480 in 360x200, byWidth is 172800 and byHeight 128000, so the height limits: 200 high,
// 128000 / 480 = 266 wide, and x = 47 rounded down to 46.
AreaRect FitRect(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return {};
    // Compare pw/ph with aw/ah in integers: the limiting side gets the whole area.
    const int64_t byWidth = static_cast<int64_t>(areaWidth) * pictureHeight;
    const int64_t byHeight = static_cast<int64_t>(areaHeight) * pictureWidth;
    int width, height;
    if (byWidth <= byHeight) {
        width = areaWidth;
        height = static_cast<int>(byWidth / pictureWidth);
    } else {
        height = areaHeight;
        width = static_cast<int>(byHeight / pictureHeight);
    }
    // Rounding to even can reach 0 for a very flat picture: 1000x10 in 100x100 gives height 1,
    // then 0, raised to 2.
    width = std::max(2, width & ~1);
    height = std::max(2, height & ~1);
    // The minimum of 2 does not fit an area one pixel wide or high.
    if (width > areaWidth || height > areaHeight) return {};
    return {((areaWidth - width) / 2) & ~1, ((areaHeight - height) / 2) & ~1, width, height};
}

PictureScaler::~PictureScaler() { sws_freeContext(m_context); }

namespace {

// Opaque black over columns [from, to) of rows [top, bottom).
void FillBlack(uint8_t* area, int stride, int top, int bottom, int from, int to) {
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(area + static_cast<size_t>(y) * stride);
        std::fill(row + from, row + to, 0xFF000000u);
    }
}

}  // namespace

bool PictureScaler::Paint(const I420Picture& picture, uint8_t* area, int areaWidth, int areaHeight, int stride) {
    // Rows are written as 32-bit pixels, so the stride must be a multiple of 4.
    if (!area || areaWidth <= 0 || areaHeight <= 0 || stride < areaWidth * 4 || stride % 4) return false;
    const AreaRect fit = picture.Empty() ? AreaRect{} : FitRect(picture.width, picture.height, areaWidth, areaHeight);
    if (fit.width > 0) {
        // Returns the same context while the parameters match, otherwise frees it and makes
        // another, so the result must replace m_context.
        m_context = sws_getCachedContext(m_context, picture.width, picture.height, AV_PIX_FMT_YUV420P, fit.width,
                                         fit.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    }
    if (fit.width == 0 || !m_context) {
        FillBlack(area, stride, 0, areaHeight, 0, areaWidth);
        return false;
    }
    // Only the bars are filled; the picture covers the rest.
    FillBlack(area, stride, 0, fit.y, 0, areaWidth);
    FillBlack(area, stride, fit.y + fit.height, areaHeight, 0, areaWidth);
    FillBlack(area, stride, fit.y, fit.y + fit.height, 0, fit.x);
    FillBlack(area, stride, fit.y, fit.y + fit.height, fit.x + fit.width, areaWidth);
    const uint8_t* y = picture.data.data();
    // For 640x480, U starts at byte 307200 and V at 384000.
    const uint8_t* u = y + static_cast<size_t>(picture.width) * picture.height;
    const uint8_t* v = u + static_cast<size_t>(picture.width / 2) * (picture.height / 2);
    const uint8_t* const source[4] = {y, u, v, nullptr};
    const int sourceStride[4] = {picture.width, picture.width / 2, picture.width / 2, 0};
    uint8_t* const target[4] = {area + static_cast<size_t>(fit.y) * stride + static_cast<size_t>(fit.x) * 4, nullptr,
                                nullptr, nullptr};
    const int targetStride[4] = {stride, 0, 0, 0};
    // sws_scale returns the number of rows written; fewer than the full height counts as failure.
    return sws_scale(m_context, source, sourceStride, 0, picture.height, target, targetStride) == fit.height;
}

}  // namespace lumavo::video
