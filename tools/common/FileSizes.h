// The size pass over the files to pack. A file counts when it opens for reading, is a regular
// file and is smaller than 4 GiB - 1 byte (archives have no zip64 entries); any other file is left
// out as if it were missing, with a trace line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumavo::tools {

// Files below this size fit a plain zip entry.
inline constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull;

// The size of one file as the size pass sees it, or nothing when it is left out.
std::optional<uint64_t> MeasureFile(const std::string& path);

// The sizes of the files that count, summed; 0 for an empty list.
uint64_t GetTotalFileSize(const std::vector<std::string>& paths);

}  // namespace lumavo::tools
