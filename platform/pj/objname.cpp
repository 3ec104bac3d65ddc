/*
 * Copies a name with the object's address in place of its first "%p"; the rest, percent signs
 * included, is plain text.
 */
#include "pj/objname.h"

#include <cstdio>
#include <cstring>

namespace pj_detail {

void format_objname(char* buf, std::size_t size, const char* format, const void* object) {
    const char* mark = std::strstr(format, "%p");
    if (mark == nullptr) {
        std::snprintf(buf, size, "%s", format);
        return;
    }
    std::snprintf(buf, size, "%.*s%p%s", static_cast<int>(mark - format), format, object, mark + 2);
}

}  // namespace pj_detail
