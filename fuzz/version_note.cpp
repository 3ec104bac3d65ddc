// The version-note reader on arbitrary bytes as an ELF image.
#include <cstddef>
#include <cstdint>

#include "platform/version/VersionNote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumavo::version::ParseVersionNote(data, size);
    return 0;
}
