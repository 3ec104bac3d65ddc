// libre's headers for our C++: the integer types first, and libre's min/max macros removed so
// that standard headers included later (also in unity builds) are not broken by them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <re.h>

#undef min
#undef max
