#include "platform/ui/SkinPicture.h"

#include <sys/stat.h>

#include <QImageReader>
#include <QPainter>
#include <map>
#include <tuple>

namespace lumavo::ui {

namespace {

// Decoded pictures by file, its size and change time, and the image attribute's fade and mask:
// rows that show the same pictures read each file once, and a changed file is read anew.
using PictureKey = std::tuple<std::string, off_t, int64_t, int64_t, int, uint32_t, bool>;
constexpr size_t kMaxCachedPictures = 256;

std::map<PictureKey, QImage>& PictureCache() {
    static std::map<PictureKey, QImage> cache;  // GUI thread only
    return cache;
}

std::optional<QImage> DecodeSkinPicture(const std::string& path, const ImageSpec& spec);

}  // namespace

std::optional<QImage> LoadSkinPicture(const std::string& folder, const ImageSpec& spec) {
    const bool absolute = !spec.file.empty() && spec.file.front() == '/';
    const std::string path = absolute ? spec.file : folder + "/" + spec.file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const PictureKey key{path, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, spec.fade,
                         spec.mask.value_or(0), spec.mask.has_value()};
    auto& cache = PictureCache();
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    auto image = DecodeSkinPicture(path, spec);
    if (!image) return std::nullopt;
    if (cache.size() >= kMaxCachedPictures) cache.clear();
    cache.emplace(key, *image);
    return image;
}

namespace {

std::optional<QImage> DecodeSkinPicture(const std::string& path, const ImageSpec& spec) {
    QImageReader::setAllocationLimit(256);
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (spec.mask) {
        const QRgb masked = *spec.mask | 0xFF000000u;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] | 0xFF000000u) == masked) line[x] = 0;
            }
        }
    }
    if (spec.fade < 255) {
        QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(spec.fade / 255.0);
        painter.drawImage(0, 0, image);
        painter.end();
        image = faded;
    }
    return image;
}

}  // namespace

}  // namespace lumavo::ui
