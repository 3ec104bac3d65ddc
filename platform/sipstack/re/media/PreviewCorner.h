// The preview in a corner of the remote picture, for a desktop that shows both in one window
// (it passes one handle as both video windows). The preview is scaled to fit a quarter of the
// remote picture's width and height, keeping its shape, and drawn (mirrored when asked) a small
// margin from the corner that `corner` names: 0 top left, 1 top right, 2 bottom left, 3 bottom
// right; any other value is 1, the settings' default.
//
// PreviewCorner keeps the newest preview picture from the video sender thread and draws it into
// each remote picture on the receiver thread; before the first preview nothing is drawn.
#pragma once

#include <mutex>

#include "platform/sipstack/re/media/I420Scale.h"
#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

// Where the preview goes in a remote picture of `remoteWidth` x `remoteHeight` (even sizes, at
// least 2 each; an empty rectangle for a picture too small to hold one).
PictureRect PreviewRect(int remoteWidth, int remoteHeight, int previewWidth, int previewHeight, int corner);

class PreviewCorner {
public:
    PreviewCorner(int corner, bool mirror) : m_corner(corner), m_mirror(mirror) {}

    // Sender thread: the newest preview picture.
    void Keep(const VideoFrame& preview);
    // Receiver thread: draws the newest preview into `remote`.
    void DrawInto(VideoFrame* remote) const;

private:
    const int m_corner;
    const bool m_mirror;
    mutable std::mutex m_mutex;  // m_preview
    VideoFrame m_preview;
};

}  // namespace sipstack::media
