// QuickLZ level-1 blocks beside LZ4 on the overlay's value texts (200 and 1400 bytes of JSON).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <string>
#include <vector>

#include "platform/quicklz/QuickLz.h"

namespace {

// A published value text: key, type, owner, expiry, origin, value and load figures.
std::string json_text(size_t size) {
    std::string s = "[";
    for (int i = 0; s.size() < size; ++i) {
        s += R"({"key":"sip:1008)" + std::to_string(600 + i * 37) +
             R"(","type":"sip","owner":"1008)" + std::to_string(600 + i * 37) + R"(","expires":")" +
             std::to_string(60 + i % 5 * 30) +
             R"(","from":{"kind":"host","transport":"udp","ip":"10.)" +
             std::to_string(i * 13 % 250) + "." + std::to_string(i * 7 % 250) + R"(.4","port":)" +
             std::to_string(5060 + i) + R"(},"value":"udp:192.168.)" + std::to_string(i % 250) +
             R"(.17:5060","load":{"cpu":)" + std::to_string(i * 11 % 100) + R"(,"mem":)" +
             std::to_string(i * 29 % 100) + "}},";
    }
    // Cuts to the exact size, mostly inside a record, so the result need not be valid JSON. At 200
    // bytes it holds the opening bracket, one record of 194 bytes and the first 5 bytes of the
    // next.
    s.resize(size);
    return s;
}

void QuickLzCompress(benchmark::State& state) {
    const std::string in = json_text(static_cast<size_t>(state.range(0)));
    // Sized by the codec's own bound and allocated outside the loop, so the loop times compression
    // without allocation.
    std::vector<char> out(quicklz::compress_bound(in.size()));
    size_t n = 0;
    for (auto _ : state) {
        n = quicklz::compress(in.data(), in.size(), out.data(), out.size());
        // Marks the result as used, so that the compiler cannot drop the call.
        benchmark::DoNotOptimize(n);
    }
    // Compressed size over original size, so smaller is better: 700 bytes from 1400 would give
    // 0.5. Each pass compresses the same input, so the last `n` stands for all of them.
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void QuickLzDecompress(benchmark::State& state) {
    const std::string in = json_text(static_cast<size_t>(state.range(0)));
    std::vector<char> block(quicklz::compress_bound(in.size()));
    // Compressed once before the loop, so only decompression is timed. `n` is the length of the
    // block inside a buffer that may be larger, and it is what the decompressor has to be given.
    const size_t n = quicklz::compress(in.data(), in.size(), block.data(), block.size());
    std::vector<char> out(in.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(quicklz::decompress(block.data(), n, out.data(), out.size()));
    // Counts the uncompressed bytes, as the compression benchmarks do, so the rates of both
    // directions and both codecs can be compared directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void Lz4Compress(benchmark::State& state) {
    const std::string in = json_text(static_cast<size_t>(state.range(0)));
    // LZ4 takes its sizes as int, hence the casts; the sizes registered below are far within that
    // range.
    std::vector<char> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
    int n = 0;
    for (auto _ : state) {
        // Returns the number of bytes written, or 0 if the output did not fit; a buffer of
        // LZ4_compressBound size rules that out.
        n = LZ4_compress_default(in.data(), out.data(), static_cast<int>(in.size()),
                                 static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
    }
    state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(in.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void Lz4Decompress(benchmark::State& state) {
    const std::string in = json_text(static_cast<size_t>(state.range(0)));
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
    const int n = LZ4_compress_default(in.data(), block.data(), static_cast<int>(in.size()),
                                       static_cast<int>(block.size()));
    // Exactly the original size: LZ4_decompress_safe gets it as its capacity and writes no
    // further.
    std::vector<char> out(in.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LZ4_decompress_safe(block.data(), out.data(), n, static_cast<int>(out.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

}  // namespace

// Registered in pairs, so the two codecs stand next to each other in the report for each
// direction, at the same sizes.
BENCHMARK(QuickLzCompress)->Arg(200)->Arg(1400);
BENCHMARK(Lz4Compress)->Arg(200)->Arg(1400);
BENCHMARK(QuickLzDecompress)->Arg(200)->Arg(1400);
BENCHMARK(Lz4Decompress)->Arg(200)->Arg(1400);
