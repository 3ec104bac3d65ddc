// Where the stack's pictures go: a window registers a sink for its handle (the handles of
// set_video_settings). Remote pictures go to the first handle, the preview to the second; frames
// for other handles are dropped.
#pragma once

#include <cstdint>

namespace sipstack {

class IVideoSink {
public:
    virtual ~IVideoSink() = default;
    // One I420 picture (planes packed: Y, then U and V at half size); on a media thread.
    virtual void OnFrame(const uint8_t* i420, int width, int height) = 0;
};

// Registers `sink` for `handle` (null unregisters). Unregistering waits until a running OnFrame
// of that sink has returned, so the sink may be destroyed afterwards; never call it from inside
// OnFrame. 0, or -1 for handle 0.
int SetVideoSink(int handle, IVideoSink* sink);

}  // namespace sipstack
