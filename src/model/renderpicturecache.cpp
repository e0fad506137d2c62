/*
 * Caches one render's pictures by id and quality behind a single mutex, with each entry holding
 * its own once_flag so that a picture decodes once per entry while different pictures decode in
 * parallel. picture() goes through entryFor, which either finds or creates a counted entry, or,
 * while recordStages runs, only notes the highest stage that asked for the key and returns null.
 * releaseAfterStage then erases the entries whose recorded last stage is at most the finished one
 * and remembers them in m_released, so that asking again counts as a redecode. Export pictures
 * come from loadForExport, sized by reductionFor; the main picture and tile colours are cached
 * separately.
 */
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
    // A null image passes through unchanged.
    if (image.isNull()) return image;
    const QImage::Format format = image.format();
    // Already in one of the two formats, so it is returned as it is, without conversion.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    // Any other format is converted: images with alpha to premultiplied ARGB, opaque ones to
    // RGB32.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QSize reducedSize(QSize full, double factor) {
    // Rounding up and the floor of 1 keep a tiny factor from giving an empty size; for example,
    // 4000 x 3000 at 0.016 gives 64 x 48, and at 0.0001 it gives 1 x 1.
    return QSize(std::max(1, int(std::ceil(full.width() * factor))),
                 std::max(1, int(std::ceil(full.height() * factor))));
}

// Area-averaged reduction for pictures that arrive at full size.
QImage reduced(const QImage& image, double factor) {
    // A factor of 1 or more would enlarge, so the image is kept as it is; pictures are only ever
    // shrunk.
    if (image.isNull() || factor >= 1.0) return image;
    return image.scaled(reducedSize(image.size(), factor), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

RenderPictureCache::RenderPictureCache(const Collage& collage, double deviceScale)
    : m_collage(collage), m_deviceScale(deviceScale) {}

// All of this runs under the lock. A new entry counts as a decode, and also as a redecode when its
// key was released earlier, and it raises the peak when the map has grown past it.
std::shared_ptr<RenderPictureCache::Entry> RenderPictureCache::entryFor(const QString& id,
                                                                        bool actual) {
    std::lock_guard lock(m_mutex);
    const Key key{id, actual};
    if (m_recordingStage >= 0) {
        // try_emplace seeds a new key with the current stage; since stages are recorded in rising
        // order, the max leaves each key at the last stage that asked for it.
        int& last = m_lastStage.try_emplace(key, m_recordingStage).first->second;
        last = std::max(last, m_recordingStage);
        return nullptr;
    }
    auto& entry = m_entries[key];
    if (!entry) {
        entry = std::make_shared<Entry>();
        ++m_decoded;
        // m_released is never cleared, so each re-creation of a released key counts again.
        if (m_released.count(key)) ++m_redecoded;
        m_peakHeld = std::max(m_peakHeld, int(m_entries.size()));
    }
    return entry;
}

// An empty id returns null without touching the map.
QImage RenderPictureCache::picture(const QString& id, bool actual, QSizeF cellSize) {
    if (id.isEmpty()) return {};
    const std::shared_ptr<Entry> entry = entryFor(id, actual);
    // A null entry comes back only while stages are being recorded.
    if (!entry) return {};
    // Decoding happens outside the map's lock: other pictures keep decoding meanwhile.
    std::call_once(entry->once, [&] {
        // The first caller decodes, and concurrent callers for the same entry wait inside
        // call_once until it finishes. The shared_ptr keeps the entry alive even if
        // releaseAfterStage erases it meanwhile. The cellSize of later calls has no effect once
        // the picture is decoded.
        entry->image = actual ? loadForExport(id, cellSize) : m_collage.getNsImage(id, false);
    });
    return entry->image;
}

QImage RenderPictureCache::mainImage(QSizeF canvasSize) {
    std::call_once(m_mainOnce, [&] {
        const QImage& main = m_collage.mainImage();
        // Returning from the lambda still completes call_once, so a missing main picture stays
        // null for the rest of the cache's life, and later canvasSize values are ignored.
        if (main.isNull()) return;
        std::optional<PanZoomPos> panZoom = m_collage.mainImagePanZoom();
        const QRectF source = PicturePlacement::getImageInsetRect(
            main, QRectF(QPointF(0, 0), canvasSize), panZoom ? &panZoom.value() : nullptr);
        m_mainImage =
            prepared(reduced(main, reductionFor(main.size(), source, canvasSize, kOversampling)));
    });
    return m_mainImage;
}

void RenderPictureCache::recordStages(int stageCount,
                                      const std::function<void(int stage)>& drawStage) {
    for (int stage = 0; stage < stageCount; ++stage) {
        {
            // The lock covers only the flag, not drawStage: drawing calls picture(), which takes
            // the same non-recursive mutex.
            std::lock_guard lock(m_mutex);
            m_recordingStage = stage;
        }
        try {
            drawStage(stage);
        } catch (...) {
            // The flag is reset before rethrowing; otherwise every later picture() call would keep
            // answering null.
            std::lock_guard lock(m_mutex);
            m_recordingStage = -1;
            throw;
        }
    }
    std::lock_guard lock(m_mutex);
    m_recordingStage = -1;
}

void RenderPictureCache::setLastStages(const std::vector<std::pair<QString, int>>& lastStages) {
    std::lock_guard lock(m_mutex);
    // Recorded stages are replaced, not merged.
    m_lastStage.clear();
    for (const auto& [id, stage] : lastStages) {
        // Duplicate ids keep their highest stage; for example, ("a", 2) and ("a", 5) leave "a" at
        // 5.
        int& last = m_lastStage.try_emplace(Key{id, true}, stage).first->second;
        last = std::max(last, stage);
    }
}

std::map<std::pair<QString, bool>, int> RenderPictureCache::lastStages() const {
    std::lock_guard lock(m_mutex);
    return m_lastStage;
}

void RenderPictureCache::releaseAfterStage(int stage) {
    std::lock_guard lock(m_mutex);
    // Entries with no recorded stage are never released, so with an empty m_lastStage nothing is
    // erased. For example, with last stages a 1 and b 3, releaseAfterStage(1) erases a and keeps
    // b.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const auto last = m_lastStage.find(it->first);
        if (last != m_lastStage.end() && last->second <= stage) {
            m_released.insert(it->first);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

int RenderPictureCache::decodedCount() const {
    std::lock_guard lock(m_mutex);
    return m_decoded;
}

int RenderPictureCache::heldCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

int RenderPictureCache::peakHeldCount() const {
    std::lock_guard lock(m_mutex);
    return m_peakHeld;
}

int RenderPictureCache::redecodedCount() const {
    std::lock_guard lock(m_mutex);
    return m_redecoded;
}

double RenderPictureCache::reductionFor(QSizeF fullSize, const QRectF& source, QSizeF targetSize,
                                        double oversampling) const {
    // An empty source or picture means no reduction.
    if (source.isEmpty() || fullSize.isEmpty()) return 1.0;
    const double byWidth = targetSize.width() * m_deviceScale / source.width();
    const double byHeight = targetSize.height() * m_deviceScale / source.height();
    // The larger of the two ratios keeps both directions covered when the cell's shape differs
    // from the source's. For example, a 4000 x 3000 source in a 64 x 48 cell at scale 1 and
    // oversampling 1 gives 0.016 each way; the min with 1 never enlarges.
    return std::min(1.0, oversampling * std::max(byWidth, byHeight));
}

QImage RenderPictureCache::loadForExport(const QString& id, QSizeF cellSize) const {
    // The part of a picture of the given size that a cell shows, by the same rule as drawing.
    const auto sourceFor = [&](QSizeF size) {
        // A pan-zoom setting for the picture takes precedence over its face rectangles; with
        // neither, the face rule gets an empty rectangle.
        const auto panZoom = m_collage.imagePanZoomDictionary().find(id);
        if (panZoom != m_collage.imagePanZoomDictionary().end()) {
            // A local copy, so the call receives a pointer to it rather than into the collage's
            // dictionary.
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
    // The file route needs both a path and a screen copy, since the screen copy's size is what the
    // file's shape is checked against.
    if (path != m_collage.md5ToPathsDictionary().end() && !screen.isNull()) {
        // The callback receives the file's upright size and answers the size to decode at: an
        // empty size when the shapes do not match, otherwise the reduced or the full size.
        const QImage file = source->getOriginalImage(path->second, [&](QSize upright) {
            if (!Collage::fileMatchesScreenCopy(screen.size(), upright)) return QSize();
            const double factor =
                reductionFor(upright, sourceFor(upright), cellSize, kTileOversampling);
            return factor < 1.0 ? reducedSize(upright, factor) : upright;
        });
        // A null result falls through to the store's full-size copy.
        if (!file.isNull()) return prepared(file);
    }
    const QImage complete = source->getCompleteSizeImage(id);
    if (complete.isNull()) return {};
    // The full-size copy arrives whole, so it is shrunk here by area averaging.
    return prepared(reduced(complete, reductionFor(complete.size(), sourceFor(complete.size()),
                                                   cellSize, kTileOversampling)));
}

// The first lookup is made under the lock; on a miss, make runs unlocked. try_emplace keeps
// whichever colour was stored first, so every caller gets the same value. An empty optional is
// cached like any other answer.
RenderPictureCache::TileColour RenderPictureCache::tileColour(
    const QString& id, const std::function<TileColour()>& make) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto found = m_tileColours.find(id); found != m_tileColours.end()) {
            return found->second;
        }
    }
    // Made outside the lock: two threads may make the same colour, which is the same.
    const TileColour colour = make();
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_tileColours.try_emplace(id, colour).first->second;
}

}  // namespace quillon
