// The canvas, the zoom overview and the main-picture view: drawing from cached frames, mouse
// gestures on the canvas as undoable edits, and drops.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "base/parallelfor.h"
#include "model/collagepainter.h"
#include "model/renderpicturecache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillon {

namespace {

enum MousePhase { Down, Dragged, Up, Moved };

qreal devicePixelRatioOf(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

}  // namespace

CanvasTransform CollageCreatorController::canvasTransform(QSizeF viewSize) const {
    return CanvasTransform(viewSize,
                           QSizeF(double(m_collage->width()), double(m_collage->height())), m_zoom,
                           m_visibleCenter);
}

QPointF CollageCreatorController::collagePointFor(const QRectF& bounds, QPointF viewPoint) const {
    return canvasTransform(bounds.size()).collagePointAt(viewPoint - bounds.topLeft());
}

void CollageCreatorController::drawOnCurrentContextInBounds(QPainter& painter,
                                                            const QRectF& bounds) {
    const CanvasTransform view = canvasTransform(bounds.size());
    const qreal dpr = devicePixelRatioOf(painter);
    // While a job runs the frame at hand is shown as it is, and the collage is not read.
    if (!isBusy() && !m_canvasFrame.isCurrent(view, dpr, m_canvasVersion)) {
        m_canvasFrame.render(*m_collage, view, dpr, m_canvasVersion, defaultThreadCount());
        const QRectF part = view.visiblePart();
        if (part != m_displayZoomPartRect) {
            m_displayZoomPartRect = part;
            setZoomViewNeedsDisplay();
        }
    }
    m_canvasFrame.paint(painter, bounds);
    if (m_spinnerRunning) {
        m_spinnerRunning = false;
        m_services.stopBusySpinner();
    }
}

void CollageCreatorController::forwardCanvasMouse(const QRectF& bounds,
                                                  const ViewMouseEvent& event, int phase) {
    if (isBusy()) return;
    const CanvasTransform view = canvasTransform(bounds.size());
    if (view.isEmpty()) return;
    const QPointF q = view.collagePointAt(event.position - bounds.topLeft());
    const QSizeF zoomed = view.zoomedSize();
    const Qt::CursorShape cursorBefore = m_collage->cursorShape();
    switch (phase) {
        case Down:
            beginUndoGesture();
            makeDocumentDirty();
            m_collage->setDrawFast(true);
            m_collage->mouseDownAt(q, zoomed.width(), zoomed.height(), event.modifiers,
                                   event.clickCount);
            setOnscreenDrawingViewNeedsDisplay();
            break;
        case Dragged:
            makeDocumentDirty();
            m_collage->mouseDraggedAt(q, zoomed.width(), zoomed.height(), event.modifiers);
            setOnscreenDrawingViewNeedsDisplay();
            break;
        case Up:
            m_collage->setDrawFast(false);
            m_collage->mouseUpAt(q, zoomed.width(), zoomed.height(), event.modifiers);
            endUndoGesture();
            setOnscreenDrawingViewNeedsDisplay();
            break;
        default:
            m_collage->mouseMovedAt(q, zoomed.width(), zoomed.height(), event.modifiers);
            break;
    }
    if (m_collage->cursorShape() != cursorBefore)
        emit canvasCursorChanged(m_collage->cursorShape());
}

void CollageCreatorController::mouseDownInBounds(const QRectF& bounds,
                                                 const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Down);
}

void CollageCreatorController::mouseDraggedInBounds(const QRectF& bounds,
                                                    const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Dragged);
}

void CollageCreatorController::mouseUpInBounds(const QRectF& bounds,
                                               const ViewMouseEvent& event) {
    // A gesture begun before a job started ends even while it runs.
    if (isBusy()) {
        endUndoGesture();
        return;
    }
    forwardCanvasMouse(bounds, event, Up);
}

void CollageCreatorController::mouseMovedInBounds(const QRectF& bounds,
                                                  const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Moved);
}

void CollageCreatorController::drawingViewWillStartLiveResize() { m_collage->setDrawFast(true); }

void CollageCreatorController::drawingViewDidEndLiveResize() {
    m_collage->setDrawFast(false);
    startBusySpinner();
    setOnscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::addImagesAsAResultOfDraggingIntoDrawingView(const QStringList& paths,
                                                                           const QPointF&) {
    if (paths.isEmpty()) return;
    addImagesFromDirectoriesOrFiles(paths);
}

void CollageCreatorController::imageDraggedFromImagesCollectionViewIndex(qint64 index,
                                                                         const QPointF& point,
                                                                         const QRectF& bounds) {
    // The index comes from outside: a drop names no picture the library does not have.
    if (isBusy() || index < 0 || index >= m_collage->images().size()) return;
    if (m_collage->needsMosaicReGeneration()) {
        m_services.showAlert(
            AlertRequest{tr("Generate Mosaic"), tr("Please generate the mosaic."), {tr("OK")}});
        return;
    }
    const CanvasTransform view = canvasTransform(bounds.size());
    if (view.isEmpty()) return;
    makeDocumentDirty();
    const QSizeF zoomed = view.zoomedSize();
    m_collage->imageDraggedFromImagesCollectionViewAt(view.collagePointAt(point - bounds.topLeft()),
                                                      zoomed.width(), zoomed.height(), index);
    setOnscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::showAddFromPhotosHelp() { showAddingPicturesHelp(); }

QImage CollageCreatorController::mainPictureFrame(QSizeF size, qreal dpr) {
    const QImage& main = m_collage->mainImage();
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (main.isNull() || pixels.isEmpty()) return {};
    MainPictureFrameKey key{main.cacheKey(), pixels, std::nullopt};
    if (const auto& crop = m_collage->mainImagePanZoom()) {
        key.crop = std::array<double, 3>{crop->cx(), crop->cy(), crop->l()};
    }
    if (!m_mainPictureFrame.isNull() && m_mainPictureFrameKey == key) return m_mainPictureFrame;
    QImage frame = CollagePainter::makeCanvas(pixels);
    frame.setDevicePixelRatio(dpr);
    {
        QPainter painter(&frame);
        CollagePainter::setUpBand(painter, size.height(), 0.0, dpr);
        RenderPictureCache pictures(*m_collage, dpr);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_collage->drawBackgroundImage(painter, size.width(), size.height(), 1.0, false, &pictures);
    }
    m_mainPictureFrame = frame;
    m_mainPictureFrameKey = key;
    return frame;
}

void CollageCreatorController::drawZoomViewOnCurrentContextInBounds(QPainter& painter,
                                                                    const QRectF& bounds) {
    const QRectF r = CanvasTransform::getClipRectFromBounds(
        bounds.size(), QSizeF(double(m_collage->width()), double(m_collage->height())));
    m_mainImageDrawRectInZoomView = r;
    if (r.isEmpty()) return;
    painter.save();
    painter.translate(bounds.topLeft() + r.topLeft());
    const QImage picture = mainPictureFrame(r.size(), devicePixelRatioOf(painter));
    if (!picture.isNull()) painter.drawImage(QPointF(0.0, 0.0), picture);
    // Everything outside the visible part is darkened; the part itself is framed in yellow. The
    // part is in drawing orientation (y upwards), the view counts rows downwards.
    const QRectF& dz = m_displayZoomPartRect;
    const QRectF part(dz.x() * r.width(), (1.0 - dz.y() - dz.height()) * r.height(),
                      dz.width() * r.width(), dz.height() * r.height());
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0.0, 0.0), r.size()));
    outside.addRect(part);
    outside.setFillRule(Qt::OddEvenFill);
    painter.fillPath(outside, QColor(0, 0, 0, 128));
    painter.setPen(QPen(Qt::yellow, 2.0));
    painter.drawRect(part);
    painter.restore();
}

void CollageCreatorController::mouseDownInZoomViewBounds(const QRectF&,
                                                         const ViewMouseEvent&) {}
void CollageCreatorController::mouseDraggedInZoomViewBounds(const QRectF&,
                                                            const ViewMouseEvent&) {}
void CollageCreatorController::mouseUpInZoomViewBounds(const QRectF&,
                                                       const ViewMouseEvent&) {}
void CollageCreatorController::mouseMovedInZoomViewBounds(const QRectF&,
                                                          const ViewMouseEvent&) {}

void CollageCreatorController::drawMainImageHolderViewOnCurrentContextInBounds(
    QPainter& painter, const QRectF& bounds) {
    const QRectF r = CanvasTransform::getClipRectFromBounds(
        bounds.size(), QSizeF(double(m_collage->width()), double(m_collage->height())));
    if (r.isEmpty()) return;
    const QImage picture = mainPictureFrame(r.size(), devicePixelRatioOf(painter));
    if (!picture.isNull()) painter.drawImage(bounds.topLeft() + r.topLeft(), picture);
}

}  // namespace quillon
