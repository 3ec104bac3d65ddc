// INI lookup on files written by others: every read stays inside the text, and a value found is
// a piece of the text that holds no line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini/IniText.h"
#include "platform/ini/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* section : {"LOG_CFG", "LastestAutoLoginUser", "S"}) {
        for (const char* key : {"UlmarAddr", "UserName", "K"}) {
            const auto value = lumavo::ini::FindValue(text, section, key);
            if (!value) continue;
            if (value->size() > size || value->find_first_of("\r\n") != std::string::npos) abort();
            if (lumavo::ini::CutToBuffer(*value, 260).size() > 259) abort();
        }
    }
    return 0;
}
