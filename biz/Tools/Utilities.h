// The system helpers of the services: the local address, the user's picture folder and picture
// thumbnails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The local IPv4 address a UDP socket connected to `probe` (no packet is sent) would use, in
// dotted form; empty when any step fails.
std::string GetLocalIP(const std::string& probe = "1.1.1.1");

// The XDG_PICTURES_DIR of a user-dirs.dirs text: "$HOME/..." (with `home`) or an absolute path,
// in double quotes, with '\' escapes; nothing when the line is missing or the value neither.
std::optional<std::string> ParsePicturesDir(std::string_view text, const std::string& home);

// 0 and the picture folder (XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
// $HOME/Pictures; created when missing), or -1 without a home folder or when it cannot be made.
int GetPicturesFolder(std::string& folder);

// A copy of the picture 150 pixels high, its width 150 / height * width (cut), written as PNG when
// the source's extension is ".png" in any case, else as JPEG; 0 or -1 (a corrupt or oversized
// picture, a width below 1, a write failure).
int MakeThumbnail(const std::string& source, const std::string& target);
