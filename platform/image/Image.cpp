/*
 * Recognises pictures by their first bytes, loads them into memory, saves them and resizes them
 * from file to file. Reading goes through OpenRowSource, which picks the decoder; the source is
 * then started once and read row by row from the top. Writing goes through OpenRowSink onto the
 * stream of an AtomicFile, and Commit is reached only after the rows were accepted and the sink
 * has finished. Loading and saving hold the whole picture in an RgbImage, while resizing passes
 * one row at a time through a Resampler into the sink.
 */
#include "platform/image/Image.h"

#include <cstdio>
#include <cstring>

#include "platform/atomicfile/AtomicFile.h"
#include "platform/image/Resampler.h"
#include "platform/image/RowSink.h"
#include "platform/image/RowSource.h"

namespace lumavo::image {
namespace {

// A FILE* closed when the holder goes.
struct ImageFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using ImageFilePtr = std::unique_ptr<FILE, ImageFileCloser>;

// Start(0, 0) asks for the unreduced picture. The buffer is sized after it, since Start may change
// Width and Height. When a row fails, the pixels are cleared but width and height keep their
// earlier values, so the image counts only when the result is true.
bool ReadAllRows(RowSource& source, RgbImage& image) {
    if (!source.Start(0, 0)) return false;
    const size_t rowBytes = static_cast<size_t>(source.Width()) * 3;
    image.pixels.resize(rowBytes * static_cast<size_t>(source.Height()));
    for (int y = 0; y < source.Height(); ++y) {
        if (!source.ReadRow(image.pixels.data() + rowBytes * static_cast<size_t>(y))) {
            image.pixels.clear();
            return false;
        }
    }
    image.width = source.Width();
    image.height = source.Height();
    return true;
}

bool LoadFromStream(FILE* file, RgbImage& image, const ImageLimits& limits) {
    // The source reads from the caller's stream without owning it; being local, it is gone before
    // the caller closes the file.
    std::unique_ptr<RowSource> source = OpenRowSource(file, limits);
    return source && ReadAllRows(*source, image);
}

}  // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Each size test comes before the bytes it covers are read, so short or empty input falls
    // through to Unknown.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::Png;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

ImageFormat FormatFromExtension(std::string_view path) {
    size_t slash = path.find_last_of('/');
    // Cutting at the last slash keeps a dot in a directory name from counting: "v1.png/photo"
    // leaves "photo", which has no dot and gives Jpeg, while "a/b.PNG" leaves ".PNG", which
    // matches once lower-cased.
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return ImageFormat::Jpeg;
    std::string_view ext = name.substr(dot);
    if (ext.size() != 4) return ImageFormat::Jpeg;
    for (size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ".png"[i]) return ImageFormat::Jpeg;
    }
    return ImageFormat::Png;
}

bool SizeWithinLimits(int64_t width, int64_t height, const ImageLimits& limits) {
    // The sides are tested before the product, so it multiplies two values of int range and cannot
    // overflow. With the default limits 16384 x 3906 (63,995,904 pixels) passes and 16384 x 3907
    // (64,012,288) does not.
    return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
           width * height <= limits.maxPixels;
}

std::unique_ptr<RowSource> OpenRowSource(FILE* file, const ImageLimits& limits) {
    uint8_t head[8];
    size_t got = std::fread(head, 1, sizeof head, file);
    // The decoders expect the signature themselves, so the stream must be back at its start before
    // one is opened.
    if (std::fseek(file, 0, SEEK_SET) != 0) return nullptr;
    switch (SniffImageFormat(head, got)) {
        case ImageFormat::Jpeg:
            return OpenJpegSource(file, limits);
        case ImageFormat::Png:
            return OpenPngSource(file, limits);
        case ImageFormat::Bmp:
            return OpenBmpSource(file, limits);
        case ImageFormat::Unknown:
            break;
    }
    return nullptr;
}

// Only Jpeg and Png can be written; Bmp and Unknown give null, which callers treat as failure. The
// quality matters for Jpeg alone.
std::unique_ptr<RowSink> OpenRowSink(FILE* file, ImageFormat format, int width, int height,
                                     int quality) {
    if (format == ImageFormat::Jpeg) return OpenJpegSink(file, width, height, quality);
    if (format == ImageFormat::Png) return OpenPngSink(file, width, height);
    return nullptr;
}

// Start is not called, so no rows are requested and the size is the one before any scaling. Each
// output pointer may be null, and none is written unless the source opens.
bool ReadImageInfo(const std::string& path, ImageFormat* format, int* width, int* height,
                   const ImageLimits& limits) {
    ImageFilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    uint8_t head[8];
    // OpenRowSource does not hand back the format it found, so the same bytes are read here first
    // and the stream rewound for it.
    size_t got = std::fread(head, 1, sizeof head, file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    std::unique_ptr<RowSource> source = OpenRowSource(file.get(), limits);
    if (!source) return false;
    if (format) *format = SniffImageFormat(head, got);
    if (width) *width = source->Width();
    if (height) *height = source->Height();
    return true;
}

bool LoadImageFile(const std::string& path, RgbImage& image, const ImageLimits& limits) {
    ImageFilePtr file(std::fopen(path.c_str(), "rb"));
    return file && LoadFromStream(file.get(), image, limits);
}

bool LoadImageMemory(const uint8_t* data, size_t size, RgbImage& image,
                     const ImageLimits& limits) {
    if (!data || size == 0) return false;
    // The stream reads straight from the caller's bytes, which must stay valid until this returns.
    // Mode "rb" never writes, which is what makes the const_cast acceptable.
    ImageFilePtr file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    return file && LoadFromStream(file.get(), image, limits);
}

bool SaveImageFile(const std::string& path, const RgbImage& image, ImageFormat format,
                   int quality) {
    // The row pointers below rely on this exact size: a 2 x 2 picture must hold 12 bytes. Casting
    // the width first keeps the product in size_t.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) {
        return false;
    }
    AtomicFile out(path);
    if (!out.Stream()) return false;
    std::unique_ptr<RowSink> sink = OpenRowSink(out.Stream(), format, image.width, image.height,
                                                quality);
    if (!sink) return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        if (!sink->WriteRow(image.pixels.data() + rowBytes * static_cast<size_t>(y))) return false;
    }
    bool ok = sink->Finish();
    // The sink was built on the stream of out, so it is destroyed before Commit and nothing can
    // write through it afterwards.
    sink.reset();
    return ok && out.Commit();
}

bool ResizeImageFile(const std::string& source, const std::string& target, const SizeRule& rule,
                     ImageFormat format, ResampleMode mode, const ImageLimits& limits) {
    ImageFilePtr file(std::fopen(source.c_str(), "rb"));
    if (!file) return false;
    std::unique_ptr<RowSource> reader = OpenRowSource(file.get(), limits);
    // Zeros make SizeWithinLimits refuse the picture if a rule returns true without setting a
    // size. The rule runs before Start and so sees the full source size.
    int width = 0, height = 0;
    if (!reader || !rule(reader->Width(), reader->Height(), &width, &height) ||
        !SizeWithinLimits(width, height, limits) || !reader->Start(width, height)) {
        return false;
    }
    // The target is opened only once the source, the rule and the limits have agreed, so a refused
    // picture never gets this far.
    AtomicFile out(target);
    if (!out.Stream()) return false;
    std::unique_ptr<RowSink> sink = OpenRowSink(out.Stream(), format, width, height, 90);
    if (!sink) return false;
    // Width and Height are read again because Start may have reduced them: a 4000 x 3000 JPEG
    // meant for 900 x 600 is decoded at 1/4, so the resampler gets 1000 x 750.
    Resampler resampler(reader->Width(), reader->Height(), width, height, mode, *sink);
    std::vector<uint8_t> row(static_cast<size_t>(reader->Width()) * 3);
    for (int y = 0; y < reader->Height(); ++y) {
        if (!reader->ReadRow(row.data()) || !resampler.PushRow(row.data())) return false;
    }
    bool ok = resampler.Done() && sink->Finish();
    sink.reset();
    return ok && out.Commit();
}

bool ResizeImageFile(const std::string& source, const std::string& target, int width, int height,
                     ImageFormat format, ResampleMode mode, const ImageLimits& limits) {
    // The source size is ignored, so proportions may change; the limits on the requested size are
    // checked by the other overload.
    SizeRule exact = [width, height](int, int, int* w, int* h) {
        *w = width;
        *h = height;
        return true;
    };
    return ResizeImageFile(source, target, exact, format, mode, limits);
}

}  // namespace lumavo::image
