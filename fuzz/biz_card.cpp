// The reader of a received contact card's X-VIDEO line.
//
// Input: the card file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "biz/Services/ContactCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<std::string> value =
        ReadCardVideoLine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value) {
        for (unsigned char c : *value) {
            if (c < 0x20 || c == 0x7F) abort();  // control characters never pass
        }
    }
    return 0;
}
