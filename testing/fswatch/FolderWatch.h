// Waiting for a condition on files of a folder without polling: the condition is checked again
// after each change that inotify reports in the folder (files created, written, closed, moved in).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace lumavo::doubles {

// True as soon as `done` holds, false when `timeout` passed first.
bool WaitInFolder(const std::string& folder, std::chrono::milliseconds timeout,
                  const std::function<bool()>& done);

}  // namespace lumavo::doubles
