// Device names into a caller's buffer: each followed by ";", zero-ended, never cut (a name that
// does not fit is left out with those after it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sipstack::media {

// The count of names written; the buffer holds at least the terminating zero when size > 0.
int JoinNames(const std::vector<std::string>& names, char* buffer, size_t size);

}  // namespace sipstack::media
