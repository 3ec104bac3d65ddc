// The cameras of the machine through libv4l2: every /dev/videoN that captures video, by its
// card name (the names get_web_cam_list writes, in device order; a name seen twice is kept once).
#pragma once

#include <string>
#include <vector>

namespace sipstack::media {

std::vector<std::string> CameraNames(const std::string& deviceDir = "/dev");

}  // namespace sipstack::media
