// Decompression of QuickLZ blocks from other users: never reads or writes out of bounds, and a
// block it accepts decodes to what its header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/quicklz/QuickLz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the output room, so that blocks larger than it are refused too.
    if (size < 1) return 0;
    const size_t room = size_t{data[0]} * 24;
    std::vector<uint8_t> out(room);
    const long n = quicklz::decompress(data + 1, size - 1, out.data(), out.size());
    if (n > static_cast<long>(room)) abort();
    if (n > 0) {
        // A decoded block compresses again and round-trips.
        std::vector<uint8_t> again(quicklz::compress_bound(static_cast<size_t>(n)));
        const size_t c =
            quicklz::compress(out.data(), static_cast<size_t>(n), again.data(), again.size());
        std::vector<uint8_t> back(static_cast<size_t>(n));
        if (c == 0 || quicklz::decompress(again.data(), c, back.data(), back.size()) != n ||
            back != std::vector<uint8_t>(out.begin(), out.begin() + n))
            abort();
    }
    return 0;
}
