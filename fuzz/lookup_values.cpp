// The value path of lookup responses, on values from other users: decompression within the
// lookup's room, JSON parsed with its length, filtering against earlier responses, and the
// addresses of a send-message lookup.
//
// Input: a mode byte, then the value. Mode bit 0: the value is plain text that is compressed
// first (so that the JSON side is explored), else it is the compressed block itself. Bit 1: a
// send-message lookup, else a value lookup. Each value is taken twice by the same lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ResultCode.h"
#include "src/sys/Compressor.h"
#include "transaction/LookupValueFilter.h"

using namespace VYNFramework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::string block(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 1) {
        std::string out(block.size() + 400, '\0');
        const int n = Compressor::instance()->compress(block.data(), static_cast<int>(block.size()),
                                                       out.data(), static_cast<int>(out.size()));
        if (n < 0) abort();
        out.resize(static_cast<size_t>(n));
        block.swap(out);
    }
    const int length = static_cast<int>(block.size());

    ProcessedValues processed;
    LookupValueFilter filter(processed, [](int, const char*) {});
    if (mode & 2) {
        int calls = 0;
        const auto send = [&calls](const LookupAddress& address) {
            if (address.ip.empty() || address.value.empty()) abort();
            ++calls;
            return calls % 2;
        };
        filter.take_addresses(block.data(), length, send);
        // Every address handed on was remembered: the same value starts nothing more.
        const int first_calls = calls;
        if (filter.take_addresses(block.data(), length, send).started != 0 || calls != first_calls)
            abort();
    } else {
        for (int round = 0; round < 2; ++round) {
            const LookupValue value = filter.take_value(block.data(), length);
            if ((value.result != SUCCESS || value.missed) && !value.text.empty()) abort();
        }
    }
    return 0;
}
