/*
 * Lays a small preview picture over a remote one. PreviewRect finds the place from the sizes and
 * the corner alone; Keep stores a copy of the latest preview and DrawInto scales it into that
 * place. The mutex is held for the whole copy or draw, so a draw never mixes two previews.
 */
#include "platform/sipstack/re/media/PreviewCorner.h"

#include <algorithm>

namespace sipstack::media {
namespace {

int EvenDown(long long value) { return static_cast<int>(value - value % 2); }

}  // namespace

PictureRect PreviewRect(int remoteWidth, int remoteHeight, int previewWidth, int previewHeight, int corner) {
    if (remoteWidth < 2 || remoteHeight < 2 || previewWidth < 1 || previewHeight < 1) return {};
    // The largest rectangle of the preview's shape inside a quarter of each side.
    const int boxWidth = remoteWidth / 4, boxHeight = remoteHeight / 4;
    // Full box width is tried first, then full height. A 240x320 preview in 640x480 has a 160x120
    // box: height 213 is too tall, so it becomes 90x120.
    long long width = boxWidth, height = static_cast<long long>(boxWidth) * previewHeight / previewWidth;
    if (height > boxHeight) {
        height = boxHeight;
        width = static_cast<long long>(boxHeight) * previewWidth / previewHeight;
    }
    PictureRect rect;
    rect.width = std::max(2, EvenDown(width));
    rect.height = std::max(2, EvenDown(height));
    // For 640x480 this is 15, made even: 14. Even positions and sizes keep the rectangle aligned
    // with the half-size chroma planes.
    const int margin = EvenDown(std::min(remoteWidth, remoteHeight) / 32);
    const bool right = corner != 0 && corner != 2;
    const bool bottom = corner == 2 || corner == 3;
    rect.x = right ? remoteWidth - rect.width - margin : margin;
    rect.y = bottom ? remoteHeight - rect.height - margin : margin;
    if (rect.x < 0 || rect.y < 0) return {};
    return rect;
}

void PreviewCorner::Keep(const VideoFrame& preview) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_preview.width = preview.width;
    m_preview.height = preview.height;
    m_preview.data.assign(preview.data.begin(), preview.data.end());
}

void PreviewCorner::DrawInto(VideoFrame* remote) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_preview.data.empty()) return;
    const PictureRect rect = PreviewRect(remote->width, remote->height, m_preview.width, m_preview.height, m_corner);
    ScaleI420Into(m_preview, remote, rect, m_mirror);
}

}  // namespace sipstack::media
