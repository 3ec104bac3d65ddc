// The picture loader (JPEG, PNG and BMP by content) of platform/image, with small limits so that
// no input makes a large buffer.
//
// Input: the bytes of a picture file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumavo::image::ImageLimits limits;
    limits.maxSide = 512;
    limits.maxPixels = 512 * 512;
    lumavo::image::RgbImage image;
    if (lumavo::image::LoadImageMemory(data, size, image, limits)) {
        if (image.width < 1 || image.width > 512 || image.height < 1 || image.height > 512 ||
            image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) {
            abort();
        }
    }
    return 0;
}
