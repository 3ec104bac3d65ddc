// The "pattern" camera: a moving test picture the receiver can rebuild from the picture alone.
//
// The top row of 32x32 blocks carries the frame number in binary (white one, black zero, most
// significant first, 16 bits, starting at the left edge; pictures narrower than 16 blocks carry
// fewer bits); below it, every 32x32 block is a smooth gradient whose level moves with the frame
// number, with its own colour. ReadPatternNumber recovers the number from a decoded picture, so
// the receiver can rebuild the very picture that was sent and measure the coding loss.
#pragma once

#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

constexpr int kPatternBlock = 32;
constexpr int kPatternBits = 16;

VideoFrame PatternFrame(int width, int height, unsigned number);
// The frame number a pattern picture carries; -1 when the picture is too small or a block is
// neither clearly dark nor clearly light.
int ReadPatternNumber(const VideoFrame& frame);
// Peak signal-to-noise ratio of the luma and chroma planes in dB (99 when identical); -1 when
// the sizes differ.
double FramePsnr(const VideoFrame& a, const VideoFrame& b);

}  // namespace sipstack::media
