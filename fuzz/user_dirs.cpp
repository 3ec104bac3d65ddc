// The XDG_PICTURES_DIR reader of user-dirs.dirs.
//
// Input: the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "biz/Tools/Utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<std::string> dir =
        ParsePicturesDir(std::string_view(reinterpret_cast<const char*>(data), size), "/home/u");
    if (dir && (dir->empty() || dir->front() != '/')) abort();  // always absolute
    return 0;
}
