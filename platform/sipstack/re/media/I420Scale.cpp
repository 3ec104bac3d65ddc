/*
 * Scales a picture by running one box filter over the Y, U and V planes in turn, with chroma at
 * half the position and size. ScaleI420Into checks both pictures and the rectangle first, and
 * ScalePlane relies on that, having no bounds tests of its own.
 */
#include "platform/sipstack/re/media/I420Scale.h"

#include <algorithm>

namespace sipstack::media {
namespace {

// Even sides make the half-size chroma planes exact: a 4x2 picture has 8 + 2 + 2 = 12 bytes.
bool HoldsPicture(const VideoFrame& frame) {
    return frame.width > 0 && frame.height > 0 && frame.width % 2 == 0 && frame.height % 2 == 0 &&
           frame.data.size() == static_cast<size_t>(frame.width) * frame.height * 3 / 2;
}

// The source span [first, last) that output index `at` of `outSize` covers.
void SourceSpan(int at, int outSize, int inSize, int* first, int* last) {
    *first = static_cast<int>(static_cast<long long>(at) * inSize / outSize);
    *last = std::max(*first + 1, static_cast<int>(static_cast<long long>(at + 1) * inSize / outSize));
}

void ScalePlane(const uint8_t* from, int fromWidth, int fromHeight, uint8_t* into, int intoStride,
                int width, int height, bool mirror) {
    for (int y = 0; y < height; ++y) {
        int top = 0, bottom = 0;
        // Shrinking 6 rows to 4 gives the spans [0,1), [1,3), [3,4) and [4,6); enlarging 2 to 4
        // uses each row twice.
        SourceSpan(y, height, fromHeight, &top, &bottom);
        uint8_t* row = into + static_cast<size_t>(y) * intoStride;
        for (int x = 0; x < width; ++x) {
            int left = 0, right = 0;
            SourceSpan(mirror ? width - 1 - x : x, width, fromWidth, &left, &right);
            unsigned sum = 0;
            for (int sy = top; sy < bottom; ++sy) {
                const uint8_t* in = from + static_cast<size_t>(sy) * fromWidth;
                for (int sx = left; sx < right; ++sx) sum += in[sx];
            }
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
            row[x] = static_cast<uint8_t>((sum + count / 2) / count);
        }
    }
}

}  // namespace

bool ScaleI420Into(const VideoFrame& from, VideoFrame* into, const PictureRect& rect, bool mirror) {
    if (!into || !HoldsPicture(from) || !HoldsPicture(*into) || rect.width <= 0 || rect.height <= 0 ||
        rect.x < 0 || rect.y < 0 || (rect.x | rect.y | rect.width | rect.height) % 2 ||
        rect.x + rect.width > into->width || rect.y + rect.height > into->height)
        return false;
    const int stride = into->width;
    ScalePlane(from.Y(), from.width, from.height, into->Y() + static_cast<size_t>(rect.y) * stride + rect.x,
               stride, rect.width, rect.height, mirror);
    // With x 4, y 2 and stride 8, the chroma offset is 1 * 4 + 2 = 6.
    const size_t chromaAt = static_cast<size_t>(rect.y / 2) * (stride / 2) + rect.x / 2;
    ScalePlane(from.U(), from.width / 2, from.height / 2, into->U() + chromaAt, stride / 2, rect.width / 2,
               rect.height / 2, mirror);
    ScalePlane(from.V(), from.width / 2, from.height / 2, into->V() + chromaAt, stride / 2, rect.width / 2,
               rect.height / 2, mirror);
    return true;
}

}  // namespace sipstack::media
