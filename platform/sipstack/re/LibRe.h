// libre's headers for our C++. The standard headers that libre's declarations would otherwise
// break under clang (libstdc++ names that clang also knows as type traits) come first, so that
// they are already parsed when later files of a unity batch include them; libre's min and max
// macros are removed.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <re.h>

#undef min
#undef max
