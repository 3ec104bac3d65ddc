// The call agent's presence list (JSON text relayed from the presence servers).
//
// Input: the presence text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "biz/Protocols/ServiceRecordReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PresenceInfo> list;
    ParsePresenceList(std::string_view(reinterpret_cast<const char*>(data), size), list);
    for (const PresenceInfo& p : list) {
        if (p.deviceType < 1 || p.deviceType > 3) abort();
    }
    return 0;
}
