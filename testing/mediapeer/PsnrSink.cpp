/*
 * Scores each received picture against the pattern picture rebuilt from the number read in it, and
 * passes the result on as text.
 */
#include "testing/mediapeer/PsnrSink.h"

#include <cstdio>

#include "platform/sipstack/re/media/PatternCamera.h"

namespace mediapeer {

void PsnrSink::OnFrame(const uint8_t* i420, int width, int height) {
    using namespace sipstack::media;
    VideoFrame frame = VideoFrame::Blank(width, height);
    // The size comes from the blank frame, so `i420` must hold a full picture of these dimensions.
    frame.data.assign(i420, i420 + frame.data.size());
    const int number = ReadPatternNumber(frame);
    double psnr = number < 0 ? 0 : FramePsnr(frame, PatternFrame(width, height, static_cast<unsigned>(number)));
    char text[64];
    std::snprintf(text, sizeof text, "frame %d psnr %.2f", number, psnr);
    m_print(text);
}

}  // namespace mediapeer
