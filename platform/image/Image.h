// Pictures on libjpeg and libpng (and plain BMP): reading by content with size limits, JPEG
// decoding at a reduced scale, resampling row by row, writing JPEG and PNG in one step (temporary
// file and rename). Pixels are 8-bit RGB. No state; any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavo::image {

enum class ImageFormat { Unknown, Jpeg, Png, Bmp };

// Pictures beyond these are refused after their header, before any pixel buffer exists.
struct ImageLimits {
    int maxSide = 16384;
    int64_t maxPixels = 64LL * 1000 * 1000;
};

// Rows top to bottom, 3 bytes (R, G, B) per pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

enum class ResampleMode {
    Nearest,  // the source pixel under each target pixel's centre
    Area,     // the average of the source area each target pixel covers
};

// The format that the first bytes announce.
ImageFormat SniffImageFormat(const uint8_t* data, size_t size);
// Png when the file name's extension is ".png" in any case, else Jpeg.
ImageFormat FormatFromExtension(std::string_view path);
// True when both sides are 1 .. maxSide and the area at most maxPixels.
bool SizeWithinLimits(int64_t width, int64_t height, const ImageLimits& limits);

// The format and size from the file's header; false for an unknown, corrupt or too large file.
bool ReadImageInfo(const std::string& path, ImageFormat* format, int* width, int* height,
                   const ImageLimits& limits = {});
// Whole pictures, recognised by content.
bool LoadImageFile(const std::string& path, RgbImage& image, const ImageLimits& limits = {});
bool LoadImageMemory(const uint8_t* data, size_t size, RgbImage& image,
                     const ImageLimits& limits = {});
// Jpeg (at `quality`) or Png; the target is replaced in one step.
bool SaveImageFile(const std::string& path, const RgbImage& image, ImageFormat format,
                   int quality = 90);

// Chooses the target size from the source's; false refuses the picture.
using SizeRule = std::function<bool(int sourceWidth, int sourceHeight, int* width, int* height)>;

// Reads the source (any format, by content), resamples it to the size the rule gives and writes
// it as `format` (Jpeg at quality 90 or Png), streaming rows: a JPEG is decoded at the smallest
// reduced scale still at least as large as the target, and only a few rows are held at a time
// (an interlaced PNG is read whole). The target is replaced in one step.
bool ResizeImageFile(const std::string& source, const std::string& target, const SizeRule& rule,
                     ImageFormat format, ResampleMode mode, const ImageLimits& limits = {});
// The same to an exact size.
bool ResizeImageFile(const std::string& source, const std::string& target, int width, int height,
                     ImageFormat format, ResampleMode mode, const ImageLimits& limits = {});

}  // namespace lumavo::image
