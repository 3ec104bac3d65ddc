// Internal: object names, where "%p" in the format stands for the object's address.
#pragma once

#include <cstddef>

namespace pj_detail {

void format_objname(char* buf, std::size_t size, const char* format, const void* object);

}  // namespace pj_detail
