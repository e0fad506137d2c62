#pragma once

#include "app/core/canvastransform.h"
#include "mosaic/reducedmosaic.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quillon {

class Collage;
class RenderPictureCache;

// The canvas as last drawn: one frame of the view's size (in device pixels), showing the part of
// the collage the view shows. Painting the view copies the frame, so a repaint never walks the
// cells; the frame is drawn again only when what it shows changed (the collage, the view's size,
// zoom or centre, or the device pixel ratio), and where only a few cells changed (a press, a
// drag, a swap), only there. While a job runs the window keeps painting the frame it has, and
// the job never meets a painter reading the collage. Where a grid's cells are only a few
// device pixels wide, the frame draws them from the mosaic reduced to a block of a few pixels a
// cell (ReducedMosaic), kept up to date by the same rectangles as the frame.
class CanvasFrameCache {
public:
    CanvasFrameCache();
    ~CanvasFrameCache();
    CanvasFrameCache(const CanvasFrameCache&) = delete;
    CanvasFrameCache& operator=(const CanvasFrameCache&) = delete;

    // Whether the frame shows view of the collage's state number contentVersion at dpr.
    bool isCurrent(const CanvasTransform& view, qreal dpr, quint64 contentVersion) const;
    // Whether the frame shows view at dpr, of whatever state of the collage.
    bool showsView(const CanvasTransform& view, qreal dpr) const;

    // Draws the frame anew on threadCount threads (the calling thread among them, bands of
    // rows each), reading the collage, which must not change meanwhile.
    void render(const Collage& collage, const CanvasTransform& view, qreal dpr,
                quint64 contentVersion, int threadCount);
    // Draws again only the parts of the frame that rects (view coordinates) cover, reading the
    // collage, and takes contentVersion; the rest of the frame stays. The pixels drawn again
    // are those a whole render gives there (within one level per channel, as for bands). The
    // collage must be the one of the last render, changed since only under rects (its pictures
    // prepared for that render serve again); a frame of another collage or view is drawn anew
    // whole.
    void update(const Collage& collage, const CanvasTransform& view, qreal dpr,
                const std::vector<QRectF>& rects, quint64 contentVersion, int threadCount);

    // Takes the frame other drew of a copy of collage (equal to it for drawing) as its own, as
    // showing collage's state contentVersion: another thread may draw a frame while this one
    // keeps painting its own.
    void adopt(CanvasFrameCache&& other, const Collage& collage, quint64 contentVersion);
    // The view and device pixel ratio of the frame, when there is one.
    const std::optional<CanvasTransform>& view() const { return m_view; }
    qreal devicePixelRatio() const { return m_dpr; }

    // Paints the frame into a view of the given rectangle. A frame made for another view size
    // (the view was resized while a job ran) is centred in it as it is.
    void paint(QPainter& painter, const QRectF& bounds) const;

    const QImage& frame() const { return m_frame; }
    // The collage's state number the frame shows.
    quint64 contentVersion() const { return m_contentVersion; }
    // The device pixels the last render or update drew.
    const QRegion& lastDrawnRegion() const { return m_lastDrawn; }
    void clear();

    // The part of the collage view shows, drawn into a new premultiplied ARGB image of the view's
    // size times dpr (transparent outside the collage), on threadCount threads.
    static QImage renderFrame(const Collage& collage, const CanvasTransform& view, qreal dpr,
                              int threadCount);

private:
    // Gives the pictures of the render the grid mosaic reduced to blocks of the side its cells
    // take on the device (ReducedMosaic::cellSideFor), when there is one: the one at hand when it
    // shows the collage's state contentVersion at that side, else made anew.
    void prepareReducedMosaic(const Collage& collage, const CanvasTransform& view, qreal dpr,
                              quint64 contentVersion, int threadCount);

    QImage m_frame;
    // The pictures prepared for the last render (the main picture reduced to the canvas takes
    // a few milliseconds), for the updates that follow it.
    std::unique_ptr<RenderPictureCache> m_pictures;
    const Collage* m_collage = nullptr;
    std::optional<CanvasTransform> m_view;
    qreal m_dpr = 1.0;
    quint64 m_contentVersion = 0;
    QRegion m_lastDrawn;
    // Where the cells are only a few device pixels wide the tiles are drawn from this picture,
    // which the updates keep in step under their rectangles. It shows the collage's state
    // m_reducedVersion of m_reducedCollage.
    ReducedMosaic m_reduced;
    const Collage* m_reducedCollage = nullptr;
    quint64 m_reducedVersion = 0;
};

}  // namespace quillon
