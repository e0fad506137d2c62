#include "model/renderpicturecache.h"

#include "model/collage.h"
#include "model/collagepicturesource.h"
#include "model/pictureplacement.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillon {

namespace {

// The formats the raster painter draws from without converting on every draw.
QImage prepared(QImage image) {
    if (image.isNull()) return image;
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QSize reducedSize(QSize full, double factor) {
    return QSize(std::max(1, int(std::ceil(full.width() * factor))),
                 std::max(1, int(std::ceil(full.height() * factor))));
}

// Area-averaged reduction for pictures that arrive at full size.
QImage reduced(const QImage& image, double factor) {
    if (image.isNull() || factor >= 1.0) return image;
    return image.scaled(reducedSize(image.size(), factor), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

RenderPictureCache::RenderPictureCache(const Collage& collage, double deviceScale)
    : m_collage(collage), m_deviceScale(deviceScale) {}

std::shared_ptr<RenderPictureCache::Entry> RenderPictureCache::entryFor(const QString& id,
                                                                        bool actual) {
    std::lock_guard lock(m_mutex);
    auto& entry = m_entries[{id, actual}];
    if (!entry) entry = std::make_shared<Entry>();
    return entry;
}

QImage RenderPictureCache::picture(const QString& id, bool actual, QSizeF cellSize) {
    if (id.isEmpty()) return {};
    const std::shared_ptr<Entry> entry = entryFor(id, actual);
    // Decoding happens outside the map's lock: other pictures keep decoding meanwhile.
    std::call_once(entry->once, [&] {
        entry->image = actual ? loadForExport(id, cellSize) : m_collage.getNsImage(id, false);
    });
    return entry->image;
}

QImage RenderPictureCache::mainImage(QSizeF canvasSize) {
    std::call_once(m_mainOnce, [&] {
        const QImage& main = m_collage.mainImage();
        if (main.isNull()) return;
        std::optional<PanZoomPos> panZoom = m_collage.mainImagePanZoom();
        const QRectF source = PicturePlacement::getImageInsetRect(
            main, QRectF(QPointF(0, 0), canvasSize), panZoom ? &panZoom.value() : nullptr);
        m_mainImage = prepared(reduced(main, reductionFor(main.size(), source, canvasSize)));
    });
    return m_mainImage;
}

int RenderPictureCache::decodedCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

double RenderPictureCache::reductionFor(QSizeF fullSize, const QRectF& source,
                                        QSizeF targetSize) const {
    if (source.isEmpty() || fullSize.isEmpty()) return 1.0;
    const double byWidth = targetSize.width() * m_deviceScale / source.width();
    const double byHeight = targetSize.height() * m_deviceScale / source.height();
    return std::min(1.0, kOversampling * std::max(byWidth, byHeight));
}

QImage RenderPictureCache::loadForExport(const QString& id, QSizeF cellSize) const {
    // The part of a picture of the given size that a cell shows, by the same rule as drawing.
    const auto sourceFor = [&](QSizeF size) {
        const auto panZoom = m_collage.imagePanZoomDictionary().find(id);
        if (panZoom != m_collage.imagePanZoomDictionary().end()) {
            PanZoomPos window = panZoom->second;
            return PicturePlacement::getImageInsetRectWithPanZoomSpecifiedImageSize(size, cellSize,
                                                                                    &window);
        }
        const auto face = m_collage.faceRectsDictionary().find(id);
        return PicturePlacement::getFaceAwareFillRect(
            size, cellSize,
            face != m_collage.faceRectsDictionary().end() ? face->second : QRectF());
    };

    // The same choice as getNsImage: the file when its shape matches the screen copy within
    // 3 %, otherwise the store's full-size copy. The source decodes the file straight to the
    // reduced size.
    const auto path = m_collage.md5ToPathsDictionary().find(id);
    const QImage screen = m_collage.cachedNsImage(id);
    CollagePictureSource* const source = m_collage.pictureSource();
    if (!source) return {};
    if (path != m_collage.md5ToPathsDictionary().end() && !screen.isNull()) {
        const QImage file = source->getOriginalImage(path->second, [&](QSize upright) {
            if (!Collage::fileMatchesScreenCopy(screen.size(), upright)) return QSize();
            const double factor = reductionFor(upright, sourceFor(upright), cellSize);
            return factor < 1.0 ? reducedSize(upright, factor) : upright;
        });
        if (!file.isNull()) return prepared(file);
    }
    const QImage complete = source->getCompleteSizeImage(id);
    if (complete.isNull()) return {};
    return prepared(
        reduced(complete, reductionFor(complete.size(), sourceFor(complete.size()), cellSize)));
}

}  // namespace quillon
