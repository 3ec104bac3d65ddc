#include "platform/ui/SkinPicture.h"

#include <QImageReader>
#include <QPainter>

namespace lumavo::ui {

std::optional<QImage> LoadSkinPicture(const std::string& folder, const ImageSpec& spec) {
    QImageReader::setAllocationLimit(256);
    const bool absolute = !spec.file.empty() && spec.file.front() == '/';
    QImageReader reader(QString::fromStdString(absolute ? spec.file : folder + "/" + spec.file));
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

}  // namespace lumavo::ui
