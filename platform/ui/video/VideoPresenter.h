// VideoPresenter: what a video area shows of the pictures the call stack delivers for its handle.
//
// OnFrame runs on a media thread: it only puts the picture into a FrameMailbox (never waits for
// the GUI thread, never touches the area) and the mailbox wakes the GUI thread through `wake`
// when it was empty. Everything else runs on the GUI thread: Update takes the newest picture and
// paints it into the area's image (32-bit, aspect kept, black bars); Resize paints the last
// picture again at the new size; while hidden, pictures are taken but not painted. Clear forgets
// every picture (a call ended): the area is black until the next one.
//
// Lifetime: the stack's registry (SetVideoSink) must no longer hold the presenter when it is
// destroyed; unregistering waits for a running OnFrame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sipstack/VideoSink.h"
#include "platform/ui/video/FrameMailbox.h"
#include "platform/ui/video/PictureScaler.h"

namespace lumavo::video {

class VideoPresenter : public sipstack::IVideoSink {
public:
    explicit VideoPresenter(std::function<void()> wake) : m_mailbox(std::move(wake)) {}

    // Media thread.
    void OnFrame(const uint8_t* i420, int width, int height) override { m_mailbox.Put(i420, width, height); }

    // GUI thread. True when the image changed (the area should repaint).
    bool Update();
    bool Resize(int width, int height);
    bool SetVisible(bool visible);
    bool Clear();

    // GUI thread: the image of the area (Width() x Height(), Stride() bytes a row), black without a
    // picture; HasPicture tells whether a picture is shown.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_width * 4; }
    const uint8_t* Pixels() const { return m_image.data(); }
    bool HasPicture() const { return !m_picture.Empty(); }
    uint64_t Dropped() const { return m_mailbox.Dropped(); }

private:
    bool Paint();

    FrameMailbox m_mailbox;
    PictureScaler m_scaler;
    I420Picture m_picture;  // the picture shown (kept for repainting)
    std::vector<uint8_t> m_image;
    int m_width = 0;
    int m_height = 0;
    bool m_visible = true;
    bool m_stale = false;  // a picture was taken while hidden
};

}  // namespace lumavo::video
