/*
 * Scales a picture file to a fixed height by handing a size rule to the image layer.
 */
#include "biz/Tools/Utilities.h"
#include "platform/image/Image.h"

namespace img = lumavo::image;

int MakeThumbnail(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return -1;
    constexpr int kThumbnailHeight = 150;
    img::SizeRule rule = [](int width, int height, int* outWidth, int* outHeight) {
        // Dividing as double keeps the ratio: 400x300 gives 0.5 * 400 = 200, where integer
        // division would give 0.
        const double scaled = static_cast<double>(kThumbnailHeight) / height * width;
        *outWidth = static_cast<int>(scaled);
        *outHeight = kThumbnailHeight;
        // A 1x300 picture would be 0 wide and is refused.
        return *outWidth >= 1;
    };
    return img::ResizeImageFile(source, target, rule, img::FormatFromExtension(source),
                                img::ResampleMode::Area)
               ? 0
               : -1;
}
