/*
 * Finds capture devices by card name and reads I420 pictures from one of them. CaptureDevices
 * scans the directory and asks each node for its name; CameraNames, CameraAvailable and
 * V4l2Camera::Open all build on that scan, so they agree on the order, and a name stands for its
 * first device. The scan runs anew on every call, which lets plugged or removed cameras show. An
 * opened camera owns its descriptor until destruction, and Read waits with poll before it fetches
 * a picture.
 */
#include "platform/sipstack/re/media/V4l2Cameras.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace sipstack::media {
namespace {

// The card name of a capture device; "" for anything else.
std::string CaptureCardName(const std::string& path) {
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return "";
    v4l2_capability cap{};
    std::string name;
    if (v4l2_ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // capabilities covers the whole hardware, device_caps just this node. One camera can have
        // several nodes, and those that do not capture video must not be listed.
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // strnlen stops at the end of the array should the card name fill it without a terminator.
        if (caps & V4L2_CAP_VIDEO_CAPTURE)
            name.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
    }
    v4l2_close(fd);
    return name;
}

// The capture devices as (path, card name), in device order.
std::vector<std::pair<std::string, std::string>> CaptureDevices(const std::string& deviceDir) {
    std::vector<std::pair<int, std::string>> devices;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(deviceDir, ec)) {
        const std::string file = entry.path().filename().string();
        // Takes "video" followed by digits alone: "video" and "video1a" are both passed over.
        if (file.rfind("video", 0) != 0 || file.size() == 5 ||
            !std::all_of(file.begin() + 5, file.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            !entry.is_character_file(ec))
            continue;
        devices.emplace_back(std::atoi(file.c_str() + 5), entry.path().string());
    }
    // Sorting by number puts video2 before video10, which path order would reverse.
    std::sort(devices.begin(), devices.end());
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& device : devices) {
        std::string name = CaptureCardName(device.second);
        if (!name.empty()) out.emplace_back(device.second, std::move(name));
    }
    return out;
}

}  // namespace

std::vector<std::string> CameraNames(const std::string& deviceDir) {
    std::vector<std::string> names;
    for (auto& device : CaptureDevices(deviceDir))
        if (std::find(names.begin(), names.end(), device.second) == names.end())
            names.push_back(std::move(device.second));
    return names;
}

bool CameraAvailable(const std::string& name) {
    if (name == "pattern") return true;
    if (name.empty()) return false;
    const std::vector<std::string> names = CameraNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::unique_ptr<V4l2Camera> V4l2Camera::Open(const std::string& name, int width, int height,
                                             const std::string& deviceDir) {
    for (const auto& device : CaptureDevices(deviceDir)) {
        if (device.second != name) continue;
        const int fd = v4l2_open(device.first.c_str(), O_RDWR | O_NONBLOCK);
        // A later device of the same name is not tried when the first cannot be opened.
        if (fd < 0) return nullptr;
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<uint32_t>(width);
        format.fmt.pix.height = static_cast<uint32_t>(height);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may succeed yet change the request, so the result is checked again. Odd sizes
        // are refused because I420 halves the chroma planes both ways: 640x480 has 320x240 chroma.
        if (v4l2_ioctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420 ||
            format.fmt.pix.width < 16 || format.fmt.pix.height < 16 || format.fmt.pix.width > 4096 ||
            format.fmt.pix.height > 4096 || format.fmt.pix.width % 2 || format.fmt.pix.height % 2) {
            v4l2_close(fd);
            return nullptr;
        }
        // The camera takes over the descriptor and the size the device chose, not the one asked
        // for.
        return std::unique_ptr<V4l2Camera>(new V4l2Camera(fd, static_cast<int>(format.fmt.pix.width),
                                                          static_cast<int>(format.fmt.pix.height)));
    }
    return nullptr;
}

V4l2Camera::~V4l2Camera() { v4l2_close(m_fd); }

bool V4l2Camera::Read(VideoFrame* out, int timeoutMs) {
    pollfd waiting{m_fd, POLLIN, 0};
    // Zero is a timeout and a negative value an error; either leaves the caller's picture
    // untouched.
    if (poll(&waiting, 1, timeoutMs) <= 0) return false;
    *out = VideoFrame::Blank(m_width, m_height);
    const ssize_t got = v4l2_read(m_fd, out->data.data(), out->data.size());
    // A short or failed read is no picture, though *out has been replaced by then.
    return got == static_cast<ssize_t>(out->data.size());
}

}  // namespace sipstack::media
