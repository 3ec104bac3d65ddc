// The registry behind SetVideoSink, and the two video-open flags of the stack functions
// (remote: render received pictures; local: open the camera and send).
#pragma once

#include <atomic>

#include "platform/sipstack/VideoSink.h"
#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

// Hands the frame to the sink registered for `handle`, if any.
void DeliverVideoFrame(int handle, const VideoFrame& frame);

struct VideoOpenFlags {
    std::atomic<bool> remote{true};
    std::atomic<bool> local{true};
};
VideoOpenFlags& VideoOpen();

}  // namespace sipstack::media
