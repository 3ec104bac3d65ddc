// MakeThumbnail of a 12-megapixel JPEG and PNG next to a plain libjpeg/libpng decode of the same
// file (rows read one at a time into one buffer). Heap: every malloc of the process (libjpeg and
// libpng included) is counted by interposing malloc and free; "peak_kb" is the highest heap use
// above the level before the call.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <malloc.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "biz/Tools/Utilities.h"
#include "platform/image/Image.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {

std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

[[maybe_unused]] void CountHeap(void* p, long long sign) {
    if (!p) return;
    const long long now = g_heapNow.fetch_add(sign * static_cast<long long>(malloc_usable_size(p))) +
                          sign * static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Sanitizer builds keep their own allocator (the figures are taken from the release build).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    CountHeap(p, 1);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    CountHeap(p, 1);
    return p;
}
void* realloc(void* old, size_t size) {
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, size);
    if (p || size == 0) {
        g_heapNow.fetch_sub(before);
        CountHeap(p, 1);
    }
    return p;
}
void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    CountHeap(p, 1);
    return p;
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    *out = __libc_memalign(alignment, size);
    CountHeap(*out, 1);
    return *out ? 0 : 12;
}
void* aligned_alloc(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    CountHeap(p, 1);
    return p;
}
void free(void* p) {
    CountHeap(p, -1);
    __libc_free(p);
}
}
#endif

namespace {

namespace img = lumavo::image;

const std::string kDir = "/dev/shm/lumavo_bench_thumbnail";

// 4000 x 3000 of smooth colour with sensor-like noise of a few levels, written once.
const std::string& Picture(img::ImageFormat format) {
    static const std::string jpeg = kDir + "/big.jpg", png = kDir + "/big.png";
    static bool made = [] {
        if (std::system(("mkdir -p " + kDir).c_str()) != 0) return false;
        img::RgbImage image{4000, 3000, std::vector<uint8_t>(4000u * 3000u * 3u)};
        uint32_t noise = 1;
        for (int y = 0; y < 3000; ++y) {
            for (int x = 0; x < 4000; ++x) {
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 4000 + x) * 3];
                p[0] = static_cast<uint8_t>(x / 16 + (noise >> 30));
                p[1] = static_cast<uint8_t>(y / 12 + ((noise >> 20) & 3));
                p[2] = static_cast<uint8_t>((x + y) / 28 + ((noise >> 10) & 1));
            }
        }
        return img::SaveImageFile(jpeg, image, img::ImageFormat::Jpeg) &&
               img::SaveImageFile(png, image, img::ImageFormat::Png);
    }();
    (void)made;
    return format == img::ImageFormat::Png ? png : jpeg;
}

bool PlainJpegDecode(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(info.output_width * 3u);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

bool PlainPngDecode(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

template <typename Work>
void Measure(benchmark::State& state, Work work) {
    long long peak = 0;
    for (auto _ : state) {
        const long long base = g_heapNow.load();
        g_heapPeak.store(base);
        if (!work()) state.SkipWithError("failed");
        peak = std::max(peak, g_heapPeak.load() - base);
    }
    state.counters["peak_kb"] = static_cast<double>(peak) / 1024.0;
}

void BM_ThumbnailJpeg12MP(benchmark::State& state) {
    const std::string& source = Picture(img::ImageFormat::Jpeg);
    Measure(state, [&] { return MakeThumbnail(source, kDir + "/thumb.jpg") == 0; });
}
BENCHMARK(BM_ThumbnailJpeg12MP)->Unit(benchmark::kMillisecond);

void BM_PlainJpegDecode12MP(benchmark::State& state) {
    const std::string& source = Picture(img::ImageFormat::Jpeg);
    Measure(state, [&] { return PlainJpegDecode(source); });
}
BENCHMARK(BM_PlainJpegDecode12MP)->Unit(benchmark::kMillisecond);

void BM_ThumbnailPng12MP(benchmark::State& state) {
    const std::string& source = Picture(img::ImageFormat::Png);
    Measure(state, [&] { return MakeThumbnail(source, kDir + "/thumb.png") == 0; });
}
BENCHMARK(BM_ThumbnailPng12MP)->Unit(benchmark::kMillisecond);

void BM_PlainPngDecode12MP(benchmark::State& state) {
    const std::string& source = Picture(img::ImageFormat::Png);
    Measure(state, [&] { return PlainPngDecode(source); });
}
BENCHMARK(BM_PlainPngDecode12MP)->Unit(benchmark::kMillisecond);

}  // namespace
