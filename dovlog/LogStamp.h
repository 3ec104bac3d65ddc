// The time stamp of a log line.
#pragma once

#include <chrono>
#include <cstddef>

namespace dovlog {

// "MM-DD hh:mm:ss.mmm - " in local time.
constexpr size_t kStampLength = 21;

// Writes the stamp of t into buf, which holds at least kStampLength + 1 bytes; returns its length.
size_t FormatStamp(std::chrono::system_clock::time_point t, char* buf);

}  // namespace dovlog
