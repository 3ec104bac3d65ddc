// Sorting the previous runs' log files of the log folder by day.
#pragma once

#include <string>

namespace dovlog {

// Moves each of the library's own log files in folder (regular, not hidden, named "*.log") into
// the sub-folder named after its last-write date in local time ("%Y-%m-%d"), replacing a file of
// that name there. A file that cannot be opened for reading, whose date cannot be read, or that a
// writer holds open (its advisory lock) stays where it is. An empty folder name touches nothing,
// and nothing but those files is moved. Returns the number of files moved.
int ArchiveLogFolder(const std::string& folder);

}  // namespace dovlog
