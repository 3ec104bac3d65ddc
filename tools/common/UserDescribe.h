// The user's description as the tools store it: UTF-8 without byte-order mark or terminating
// zero, every line break (CR LF, LF or CR) written once as CR LF; the file is created or
// truncated. An empty description gives an empty file.
#pragma once

#include <string>
#include <string_view>

namespace lumavo::tools {

// The text with each line break as CR LF.
std::string WithCrLf(std::string_view text);

// Writes the description file; false (with a trace line) when it cannot be written.
bool WriteUserDescribe(const std::string& path, std::string_view text);

}  // namespace lumavo::tools
