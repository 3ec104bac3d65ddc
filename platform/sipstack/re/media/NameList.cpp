/*
 * Packs a list of names into one flat C string in a single pass.
 */
#include "platform/sipstack/re/media/NameList.h"

#include <cstring>

namespace sipstack::media {

int JoinNames(const std::vector<std::string>& names, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t used = 0;
    int count = 0;
    for (const std::string& name : names) {
        if (name.find(';') != std::string::npos) continue;  // would read as two names
        // One extra byte is for the semicolon, one for the final zero: "ab" needs four bytes in an
        // empty buffer.
        if (used + name.size() + 1 + 1 > size) break;
        std::memcpy(buffer + used, name.data(), name.size());
        used += name.size();
        buffer[used++] = ';';
        ++count;
    }
    buffer[used] = '\0';
    return count;
}

}  // namespace sipstack::media
