#include "platform/sipstack/re/media/V4l2Cameras.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>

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
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (caps & V4L2_CAP_VIDEO_CAPTURE)
            name.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
    }
    v4l2_close(fd);
    return name;
}

}  // namespace

std::vector<std::string> CameraNames(const std::string& deviceDir) {
    std::vector<std::pair<int, std::string>> devices;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(deviceDir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("video", 0) != 0 || file.size() == 5 ||
            !std::all_of(file.begin() + 5, file.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            !entry.is_character_file(ec))
            continue;
        devices.emplace_back(std::atoi(file.c_str() + 5), entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> names;
    for (const auto& device : devices) {
        std::string name = CaptureCardName(device.second);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

}  // namespace sipstack::media
