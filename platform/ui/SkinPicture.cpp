/*
 * Loads skin pictures through a cache and draws them in nine parts. A load checks the file's
 * status first, so a cached picture is used only while size and change time still match; otherwise
 * the file is decoded, its mask colour cleared and its fade applied, and the finished image is
 * kept. Drawing cuts picture and target into a three by three grid and paints each part that is
 * not empty.
 */
#include "platform/ui/SkinPicture.h"

#include <sys/stat.h>

#include <QImageReader>
#include <QPainter>
#include <algorithm>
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
    // The mask is keyed by value and by presence, so a mask of 0 and no mask stay two different
    // pictures.
    const PictureKey key{path, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, spec.fade,
                         spec.mask.value_or(0), spec.mask.has_value()};
    auto& cache = PictureCache();
    // QImage shares its pixels until one copy is written, so handing out the cached picture costs
    // little.
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    auto image = DecodeSkinPicture(path, spec);
    // Failures are not cached, so an unreadable file is tried again on the next call.
    if (!image) return std::nullopt;
    // A full cache is emptied whole: the 257th picture starts it afresh, and the others are
    // decoded again when next asked for.
    if (cache.size() >= kMaxCachedPictures) cache.clear();
    cache.emplace(key, *image);
    return image;
}

namespace {

std::optional<QImage> DecodeSkinPicture(const std::string& path, const ImageSpec& spec) {
    // In megabytes, and set for every image reader in the process, not just this one.
    QImageReader::setAllocationLimit(256);
    QImageReader reader(QString::fromStdString(path));
    // Asked before decoding, so an oversized picture is refused without reading its pixels; a
    // picture whose size the reader cannot tell is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (spec.mask) {
        // Alpha is forced to full on both sides, so only the colour bits are compared. This must
        // come before the fade, which changes the stored colours.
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
        // A fade of 51 gives an opacity of 0.2; at 255 or more this step is skipped.
        painter.setOpacity(spec.fade / 255.0);
        painter.drawImage(0, 0, image);
        painter.end();
        image = faded;
    }
    return image;
}

}  // namespace

void DrawSkinPicture(QPainter& painter, const QRect& target, const QImage& picture, const SkinRect& corner) {
    if (picture.isNull() || target.isEmpty()) return;
    const int w = picture.width();
    const int h = picture.height();
    // Corners that do not fit the picture or the target shrink to fit.
    const int left = std::clamp(corner.left, 0, std::min(w, target.width()));
    // The left corner is served first and the right gets what remains, so they never overlap: with
    // picture and target 10 wide and corners of 6 and 6, left is 6 and right is 4.
    const int right = std::clamp(corner.right, 0, std::min(w - left, target.width() - left));
    const int top = std::clamp(corner.top, 0, std::min(h, target.height()));
    const int bottom = std::clamp(corner.bottom, 0, std::min(h - top, target.height() - top));
    // Grid lines: part i runs from entry i to entry i + 1, so a picture 30 wide with corners of 10
    // gives 0, 10, 20, 30.
    const int sx[4] = {0, left, w - right, w};
    const int sy[4] = {0, top, h - bottom, h};
    // Built from left plus width because QRect::right() is one less than the true end.
    const int tx[4] = {target.left(), target.left() + left, target.left() + target.width() - right,
                       target.left() + target.width()};
    const int ty[4] = {target.top(), target.top() + top, target.top() + target.height() - bottom,
                       target.top() + target.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect from(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            const QRect to(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            // With no corners the outer parts have no size and only the middle is drawn, which is
            // then the whole picture.
            if (!from.isEmpty() && !to.isEmpty()) painter.drawImage(to, picture, from);
        }
    }
}

}  // namespace lumavo::ui
