/*
 * Draws a numbered test picture, reads the number back from a decoded copy and measures how far
 * two pictures differ. Writer and reader share PatternBitCount and the block size, so the picture
 * width alone settles the layout. No state is kept: the same size and number give the same picture
 * again.
 */
#include "platform/sipstack/re/media/PatternCamera.h"

#include <algorithm>
#include <cmath>

namespace sipstack::media {
namespace {

// A picture 320 wide has 10 blocks and so carries 10 bits: number 1025 reads back as 1.
int PatternBitCount(int width) { return std::min(kPatternBits, width / kPatternBlock); }

void FillPlane(uint8_t* plane, int width, int height, int block, unsigned number, int bits, int salt) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bx = x / block, by = y / block;
            uint8_t value;
            if (by == 0) {
                // The number row: light or dark blocks, the rest of the row mid grey.
                const bool bit = bx < bits && (number >> (bits - 1 - bx)) & 1u;
                value = salt ? 128 : (bx < bits ? (bit ? 235 : 16) : 128);
            } else {
                // The number shifts the level by 3 per picture, and the block position gives each
                // block its own offset. Luma block (0, 1) of picture 0 starts at 48 + 59 = 107.
                const int level = (x % block + y % block) * 2 + static_cast<int>(number * 3) +
                                  (bx * 37 + by * 59) * (salt + 1);
                value = static_cast<uint8_t>(48 + level % 160);
            }
            plane[static_cast<size_t>(y) * width + x] = value;
        }
}

}  // namespace

VideoFrame PatternFrame(int width, int height, unsigned number) {
    VideoFrame frame = VideoFrame::Blank(width, height);
    const int bits = PatternBitCount(width);
    FillPlane(frame.Y(), width, height, kPatternBlock, number, bits, 0);
    // Chroma has half the luma's width and height, so halved blocks cover the same picture area.
    FillPlane(frame.U(), width / 2, height / 2, kPatternBlock / 2, number, bits, 1);
    FillPlane(frame.V(), width / 2, height / 2, kPatternBlock / 2, number, bits, 2);
    return frame;
}

int ReadPatternNumber(const VideoFrame& frame) {
    const int bits = PatternBitCount(frame.width);
    if (bits == 0 || frame.height < kPatternBlock || frame.data.size() < frame.LumaSize()) return -1;
    unsigned number = 0;
    for (int b = 0; b < bits; ++b) {
        // Mean of the block's inner 16x16, away from the coding's edge effects.
        int sum = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) sum += frame.Y()[static_cast<size_t>(y) * frame.width + b * kPatternBlock + x];
        const int mean = sum / 256;
        if (mean > 90 && mean < 160) return -1;
        // The leftmost block is the highest bit: light, dark, light reads as 5.
        number = number << 1 | (mean >= 160 ? 1u : 0u);
    }
    return static_cast<int>(number);
}

double FramePsnr(const VideoFrame& a, const VideoFrame& b) {
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size() || a.data.empty())
        return -1;
    double squared = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        const double d = static_cast<double>(a.data[i]) - b.data[i];
        squared += d * d;
    }
    // Identical pictures would divide by zero below; 99 is also the cap for nearly identical ones.
    // A mean squared error of 1 gives about 48.1 dB.
    if (squared == 0) return 99;
    const double mse = squared / static_cast<double>(a.data.size());
    return std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse));
}

}  // namespace sipstack::media
