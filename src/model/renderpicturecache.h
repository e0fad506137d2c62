#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillon {

class Collage;

// The pictures of one render of a collage, shared by all its bands and threads.
//
// Why it exists: for export, getNsImage(id, true) decodes the picture's file at full size on
// every call and caches nothing, and a render asks once per band. A 100 x 75 mosaic of 2000
// camera pictures exported in 8 bands would decode 16000 full-size JPEGs, and would then scale
// 12-megapixel pictures into 64-pixel cells, slowly and with aliasing. This cache decodes each
// picture once per render and, when its cells are smaller than the picture, has the picture
// source decode it reduced (which lets the JPEG decoder skip most of the work) to the size it is
// drawn at, upright by the file's EXIF orientation as getNsImage gives it. It follows
// getNsImage's choice between the picture's file and the store's full-size copy. Pictures come
// back in a premultiplied or opaque format, so drawing never converts them.
//
// An export drawn in stages from the top down need not keep every picture to the end: with the
// stages recorded first (recordStages), releaseAfterStage drops the pictures that no later
// stage shows, so that a print holds only the pictures of the rows still to come.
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
    // A reduced main picture keeps at least kOversampling times the device pixels it covers;
    // tile pictures for export keep kTileOversampling times, the size they are drawn at: a
    // print holds hundreds of them at once.
    static constexpr double kOversampling = 2.0;
    static constexpr double kTileOversampling = 1.0;

    // deviceScale: device pixels per collage drawing unit of the render.
    explicit RenderPictureCache(const Collage& collage, double deviceScale = 1.0);
    RenderPictureCache(const RenderPictureCache&) = delete;
    RenderPictureCache& operator=(const RenderPictureCache&) = delete;

    // The tile picture id as getNsImage(id, actual) gives it, decoded once; for export reduced
    // to about kTileOversampling times what a cell of cellSize (drawing units) shows of it under
    // the picture's crop or face rule. On screen the collage's own screen copy. Null when
    // there is no such picture, and while stages are being recorded.
    QImage picture(const QString& id, bool actual, QSizeF cellSize);
    // The collage's main picture, prepared once, reduced to about kOversampling times what a
    // canvasSize canvas shows of it. Null when there is none.
    QImage mainImage(QSizeF canvasSize);

    // Learns which pictures each stage of a render shows: drawStage(stage) draws stage
    // 0..stageCount - 1 in turn, with this cache, on the calling thread. Meanwhile picture()
    // answers null and decodes nothing (the drawing is only watched, so its device may be a
    // single pixel). Call before any other drawing.
    void recordStages(int stageCount, const std::function<void(int stage)>& drawStage);
    // The same knowledge found otherwise: the last stage that shows each tile picture of an
    // export (asked for with actual true). Replaces what was recorded.
    void setLastStages(const std::vector<std::pair<QString, int>>& lastStages);
    // What recordStages or setLastStages left: the last stage of each picture id and quality.
    std::map<std::pair<QString, bool>, int> lastStages() const;
    // Stage `stage` is drawn: the pictures that no later stage shows are let go (a picture still
    // being drawn by another thread lives until that drawing ends). Without recorded stages it
    // does nothing.
    void releaseAfterStage(int stage);

    // The mosaic reduced to a block of a few pixels a cell and then halved, finest first, for
    // drawing on screen the cells that are only a few device pixels wide; none unless given.
    // cells are the lattice's cells the finest level holds (columns across, rows from the top). Set
    // it before the drawing starts.
    void setReducedMosaic(std::vector<QImage> levels, QRect cells = {}) {
        m_reducedMosaic = std::move(levels);
        m_reducedMosaicCells = cells;
    }
    const std::vector<QImage>& reducedMosaic() const { return m_reducedMosaic; }
    QRect reducedMosaicCells() const { return m_reducedMosaicCells; }

    // A tile picture's colour (red, green, blue in 0..1) for cells drawn smaller than a pixel:
    // make's answer, asked once per picture and render rather than once per band.
    using TileColour = std::optional<std::array<double, 3>>;
    TileColour tileColour(const QString& id, const std::function<TileColour()>& make);

    // Pictures decoded so far, counting each id and quality once per decode.
    int decodedCount() const;
    // Pictures held now, and the most held at any time.
    int heldCount() const;
    int peakHeldCount() const;
    // Pictures decoded again after their release: a drawing asked for a picture that the stages
    // recorded did not show in its stage. Zero when the recording matches the drawing.
    int redecodedCount() const;

private:
    struct Entry {
        std::once_flag once;
        QImage image;
    };
    using Key = std::pair<QString, bool>;

    std::shared_ptr<Entry> entryFor(const QString& id, bool actual);
    QImage loadForExport(const QString& id, QSizeF cellSize) const;
    // The factor (at most 1) by which a picture of fullSize may shrink when a target of
    // targetSize drawing units shows its part source, keeping oversampling times its device
    // pixels.
    double reductionFor(QSizeF fullSize, const QRectF& source, QSizeF targetSize,
                        double oversampling) const;

    const Collage& m_collage;
    const double m_deviceScale;
    mutable std::mutex m_mutex;
    std::map<Key, std::shared_ptr<Entry>> m_entries;
    int m_decoded = 0;
    int m_peakHeld = 0;
    int m_redecoded = 0;
    // While recording, the stage being drawn; -1 otherwise.
    int m_recordingStage = -1;
    // The last stage that shows each picture, once recorded.
    std::map<Key, int> m_lastStage;
    // Pictures let go, so that a request for one again is counted.
    std::set<Key> m_released;
    std::vector<QImage> m_reducedMosaic;
    QRect m_reducedMosaicCells;
    std::map<QString, TileColour> m_tileColours;
    std::once_flag m_mainOnce;
    QImage m_mainImage;
};

}  // namespace quillon
