// A crash dump file (outside input once it leaves the crashed process): the reader accepts only a
// whole dump, and the module list of its maps text stays within the text.
//
// Input: the dump file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/crash/DumpReader.h"
#include "platform/crash/Symboliser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dump = lumavo::crash::read_dump(data, size);
    if (!dump) return 0;
    if (!dump->registers.empty() && dump->registers.size() != 23) abort();
    if (dump->stack.size() + dump->frames.size() * 8 + dump->maps.size() > size) abort();
    for (const auto& module : lumavo::crash::parse_maps(dump->maps)) {
        if (module.path.empty() || module.path[0] != '/' ||
            module.path.size() > dump->maps.size()) {
            abort();
        }
    }
    return 0;
}
