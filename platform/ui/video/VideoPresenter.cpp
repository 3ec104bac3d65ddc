/*
 * Each public method changes the picture, the size or the visibility and leaves the redraw to
 * Paint, whose result becomes the answer to whether the area must repaint.
 */
#include "platform/ui/video/VideoPresenter.h"

namespace lumavo::video {

bool VideoPresenter::Update() {
    if (!m_mailbox.Take(&m_picture)) return false;
    if (!m_visible) {
        m_stale = true;
        return false;
    }
    return Paint();
}

bool VideoPresenter::Resize(int width, int height) {
    width = width > 0 ? width : 0;
    height = height > 0 ? height : 0;
    if (width == m_width && height == m_height) return false;
    m_width = width;
    m_height = height;
    m_image.assign(static_cast<size_t>(width) * height * 4, 0);
    return Paint();
}

bool VideoPresenter::SetVisible(bool visible) {
    m_visible = visible;
    // Without the stale mark the image is already up to date, so showing the area again needs no
    // painting.
    if (!visible || !m_stale) return false;
    return Paint();
}

bool VideoPresenter::Clear() {
    m_mailbox.Clear();
    m_picture.width = m_picture.height = 0;
    m_stale = false;
    return Paint();
}

bool VideoPresenter::Paint() {
    m_stale = false;
    if (m_width == 0 || m_height == 0) return false;
    m_scaler.Paint(m_picture, m_image.data(), m_width, m_height, Stride());
    return true;
}

}  // namespace lumavo::video
