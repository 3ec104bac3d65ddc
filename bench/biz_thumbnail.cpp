// MakeThumbnail of a 12-megapixel JPEG and PNG next to a plain libjpeg/libpng decode of the same
// file (rows read one at a time into one buffer, the library's default settings). The picture is
// photo-like (see Picture) so that entropy decoding costs what it costs on a camera's file. Heap: every malloc of the process (libjpeg and
// libpng included) is counted by interposing malloc and free; "peak_kb" is the highest heap use
// above the level before the call.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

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

constexpr int kPictureWidth = 4000, kPictureHeight = 3000;

// Value noise: random lattice values every `cell` pixels, smoothly interpolated.
class ValueNoise {
public:
    ValueNoise(int cell, uint32_t seed) : m_cell(cell), m_columns(kPictureWidth / cell + 2) {
        const int rows = kPictureHeight / cell + 2;
        m_values.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(rows));
        for (float& v : m_values) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
        }
    }
    float At(int x, int y) const {
        const float fx = static_cast<float>(x) / static_cast<float>(m_cell);
        const float fy = static_cast<float>(y) / static_cast<float>(m_cell);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const float tx = Smooth(fx - static_cast<float>(ix)), ty = Smooth(fy - static_cast<float>(iy));
        const float* row = &m_values[static_cast<size_t>(iy) * static_cast<size_t>(m_columns) + static_cast<size_t>(ix)];
        const float* next = row + m_columns;
        const float top = row[0] + (row[1] - row[0]) * tx;
        const float bottom = next[0] + (next[1] - next[0]) * tx;
        return top + (bottom - top) * ty;
    }

private:
    static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    int m_cell;
    int m_columns;
    std::vector<float> m_values;
};

// 4000 x 3000, photo-like: broad light and colour areas, objects with hard edges, texture at
// several scales down to a few pixels, and sensor noise; JPEG at quality 88 with 4:2:0 chroma
// (about 3-4 MB, as a camera writes), the PNG from the same pixels. Written once per run.
const std::string& Picture(img::ImageFormat format) {
    static const std::string jpeg = kDir + "/photo.jpg", png = kDir + "/photo.png";
    static bool made = [] {
        if (std::system(("mkdir -p " + kDir).c_str()) != 0) return false;
        const ValueNoise light(700, 11), shape(160, 23), texture(24, 37), detail(6, 41), grain(2, 53);
        const ValueNoise hueA(500, 67), hueB(380, 71);
        img::RgbImage image{kPictureWidth, kPictureHeight,
                            std::vector<uint8_t>(static_cast<size_t>(kPictureWidth) * kPictureHeight * 3u)};
        uint32_t noise = 7;
        auto gaussian = [&noise] {  // sum of four uniforms, about unit variance
            float sum = 0;
            for (int i = 0; i < 4; ++i) {
                noise = noise * 1664525u + 1013904223u;
                sum += static_cast<float>(noise >> 8) / 16777216.0f;
            }
            return (sum - 2.0f) * 1.73f;
        };
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                // Objects: the shape field cut at a threshold gives regions with hard edges.
                const float s = shape.At(x, y);
                const float object = s > 0.15f ? 1.0f : 0.0f;
                const float luma = 118.0f + 70.0f * light.At(x, y) + 30.0f * object +
                                   (10.0f + 14.0f * object) * texture.At(x, y) +
                                   9.0f * detail.At(x, y) + 5.0f * grain.At(x, y) + 3.5f * gaussian();
                const float cb = 22.0f * hueA.At(x, y) - 18.0f * object;
                const float cr = 20.0f * hueB.At(x, y) + 12.0f * object;
                const float rgb[3] = {luma + 1.402f * cr, luma - 0.344f * cb - 0.714f * cr,
                                      luma + 1.772f * cb};
                uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x)) * 3];
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<uint8_t>(std::clamp(std::lround(rgb[c] + gaussian()), 0L, 255L));
                }
            }
        }
        return img::SaveImageFile(jpeg, image, img::ImageFormat::Jpeg, 88) &&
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
