#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillon {

class Collage;

// The pictures of one render of a collage, shared by all its bands and threads.
//
// Why it exists: for export, getNsImage(id, true) decodes the picture's file at full size on
// every call and caches nothing, and a render asks once per band. A 100 x 75 mosaic of 2000
// camera pictures exported in 8 bands would decode 16000 full-size JPEGs, and would then scale
// 12-megapixel pictures into 64-pixel cells, slowly and with aliasing. This cache decodes each
// picture once per render and, when its cells are much smaller than the picture, has the picture
// source decode it reduced (which lets the JPEG decoder skip most of the work) to about twice
// the size it is drawn at, upright by the file's EXIF orientation as getNsImage gives it. It
// follows getNsImage's choice between the picture's file and the store's full-size copy.
// Pictures come back in a premultiplied or opaque format, so drawing never converts them.
//
// Threads: every call may come from any thread at once; a picture asked for by several threads
// is decoded by the first and waited for by the others, while different pictures decode in
// parallel. The size a picture is decoded at depends only on the picture and on the cell size
// passed with the first request, and every cell of a lattice has the same size, so the
// rendered pixels do not depend on the number of threads or on which thread asks first.
//
// A cache lives for one render: it holds the collage by reference, which must not change
// meanwhile.
class RenderPictureCache {
public:
    // Reduced pictures keep at least kOversampling times the device pixels they cover.
    static constexpr double kOversampling = 2.0;

    // deviceScale: device pixels per collage drawing unit of the render.
    explicit RenderPictureCache(const Collage& collage, double deviceScale = 1.0);
    RenderPictureCache(const RenderPictureCache&) = delete;
    RenderPictureCache& operator=(const RenderPictureCache&) = delete;

    // The tile picture id as getNsImage(id, actual) gives it, decoded once; for export reduced
    // to about kOversampling times what a cell of cellSize (drawing units) shows of it under
    // the picture's crop or face rule. On screen the collage's own screen copy. Null when
    // there is no such picture.
    QImage picture(const QString& id, bool actual, QSizeF cellSize);
    // The collage's main picture, prepared once, reduced to about kOversampling times what a
    // canvasSize canvas shows of it. Null when there is none.
    QImage mainImage(QSizeF canvasSize);

    // Pictures decoded so far (each id and quality once).
    int decodedCount() const;

private:
    struct Entry {
        std::once_flag once;
        QImage image;
    };

    std::shared_ptr<Entry> entryFor(const QString& id, bool actual);
    QImage loadForExport(const QString& id, QSizeF cellSize) const;
    // The factor (at most 1) by which a picture of fullSize may shrink when a target of
    // targetSize drawing units shows its part source.
    double reductionFor(QSizeF fullSize, const QRectF& source, QSizeF targetSize) const;

    const Collage& m_collage;
    const double m_deviceScale;
    mutable std::mutex m_mutex;
    std::map<std::pair<QString, bool>, std::shared_ptr<Entry>> m_entries;
    std::once_flag m_mainOnce;
    QImage m_mainImage;
};

}  // namespace quillon
