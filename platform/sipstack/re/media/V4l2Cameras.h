// The cameras of the machine through libv4l2: every /dev/videoN that captures video, by its
// card name (the names get_web_cam_list writes, in device order; a name seen twice is kept
// once), and capture from one of them in I420 (libv4l2 converts the device's format).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sipstack/re/media/VideoFrame.h"

namespace sipstack::media {

std::vector<std::string> CameraNames(const std::string& deviceDir = "/dev");

// The camera a name stands for: "pattern" (the test picture) or a listed camera.
bool CameraAvailable(const std::string& name);

class V4l2Camera {
public:
    // The first capture device named `name`, asked for width x height I420 (the device may
    // choose another size: Width, Height); null when there is none or it refuses.
    static std::unique_ptr<V4l2Camera> Open(const std::string& name, int width, int height,
                                            const std::string& deviceDir = "/dev");
    ~V4l2Camera();
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    // Waits at most `timeoutMs` for the next picture; false when none came.
    bool Read(VideoFrame* out, int timeoutMs);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    V4l2Camera(int fd, int width, int height) : m_fd(fd), m_width(width), m_height(height) {}
    int m_fd;
    int m_width, m_height;
};

}  // namespace sipstack::media
