/*
 * Turns caller buffers into QuickLZ blocks and back through one lazily created object that holds
 * no data. Both directions reject null buffers and negative sizes before the casts to size_t,
 * where a negative int would become a huge length.
 */
#include "src/sys/Compressor.h"

#include "platform/quicklz/QuickLz.h"
#include "src/sys/LazyInstance.h"

namespace VYNFramework {
namespace {

LazyInstance<Compressor> g_compressor;

}  // namespace

Compressor* Compressor::instance() {
    return g_compressor.get([] { return new Compressor(); });
}

void Compressor::release() {
    g_compressor.release();
}

int Compressor::compress(const char* data, int length, char* out, int out_size) const {
    if (data == nullptr || out == nullptr || length < 0 || out_size < 0) return -1;
    if (length == 0) return 0;
    // QuickLZ's 0 means no block was made and becomes -1; empty input has already returned 0, so
    // the two stay distinct.
    const size_t n =
        quicklz::compress(data, static_cast<size_t>(length), out, static_cast<size_t>(out_size));
    return n == 0 ? -1 : static_cast<int>(n);
}

int Compressor::decompress(const char* data, int length, char* out, int out_size) const {
    if (data == nullptr || out == nullptr || length < 0 || out_size < 0) return -1;
    return static_cast<int>(
        quicklz::decompress(data, static_cast<size_t>(length), out, static_cast<size_t>(out_size)));
}

}  // namespace VYNFramework
