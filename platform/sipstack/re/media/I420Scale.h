// Scaling an I420 picture into a rectangle of another (box filter: each output pixel is the mean
// of the source pixels it covers, at least one), optionally mirrored left to right.
#pragma once

#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Draws `from` scaled to `rect` of `into`. The rectangle's position and size must be even and
// lie inside `into`; otherwise, or when either picture's data does not match its size, nothing
// is drawn and the result is false.
bool ScaleI420Into(const VideoFrame& from, VideoFrame* into, const PictureRect& rect, bool mirror);

}  // namespace sipstack::media
