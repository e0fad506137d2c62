// The canvas, the zoom overview and the main-picture view: drawing from cached frames, mouse
// gestures on the canvas as undoable edits, and drops.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/canvaseditdamage.h"
#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "base/parallelfor.h"
#include "model/collagepainter.h"
#include "model/generationtask.h"
#include "model/renderpicturecache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// Passed as a plain int phase to forwardCanvasMouse.
enum MousePhase { Down, Dragged, Up, Moved };

// A painter with no device is treated as having ratio 1.0.
qreal devicePixelRatioOf(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

}  // namespace

// Built anew on each call from the current zoom and centre, so a resize or zoom takes effect at
// the next event or paint.
CanvasTransform CollageCreatorController::canvasTransform(QSizeF viewSize) const {
    return CanvasTransform(viewSize,
                           QSizeF(double(m_collage->width()), double(m_collage->height())), m_zoom,
                           m_visibleCenter);
}

// bounds.topLeft() is subtracted because CanvasTransform works in view-local coordinates.
QPointF CollageCreatorController::collagePointFor(const QRectF& bounds, QPointF viewPoint) const {
    return canvasTransform(bounds.size()).collagePointAt(viewPoint - bounds.topLeft());
}

void CollageCreatorController::drawOnCurrentContextInBounds(QPainter& painter,
                                                            const QRectF& bounds) {
    const CanvasTransform view = canvasTransform(bounds.size());
    const qreal dpr = devicePixelRatioOf(painter);
    // While a job runs the frame at hand is shown as it is, and the collage is not read.
    if (!isBusy() && !m_canvasFrame.isCurrent(view, dpr, m_canvasVersion)) {
        // The frame is only updated when the damage is bounded and covers every change since the
        // frame was drawn. That means fromVersion is the frame's version, toVersion is the current
        // one, and the view and dpr are unchanged. Otherwise update would leave stale pixels, so
        // the whole frame is rendered again.
        const CanvasDamage& damage = m_canvasDamage;
        if (damage.bounded && damage.fromVersion == m_canvasFrame.contentVersion() &&
            damage.toVersion == m_canvasVersion && damage.view == view &&
            m_canvasFrame.showsView(view, dpr)) {
            m_canvasFrame.update(*m_collage, view, dpr, damage.rects, m_canvasVersion,
                                 defaultThreadCount());
        } else {
            m_canvasFrame.render(*m_collage, view, dpr, m_canvasVersion, defaultThreadCount());
        }
        // Whichever path ran, the account of damage is used up and starts afresh.
        m_canvasDamage = CanvasDamage();
        // The zoom overview's yellow frame follows the part now shown, so it is redrawn only when
        // that part moved.
        const QRectF part = view.visiblePart();
        if (part != m_displayZoomPartRect) {
            m_displayZoomPartRect = part;
            setZoomViewNeedsDisplay();
            emit zoomChanged();
        }
    }
    m_canvasFrame.paint(painter, bounds);
    // The spinner started when a live resize ends stops once a frame has been painted.
    if (m_spinnerRunning) {
        m_spinnerRunning = false;
        m_services.stopBusySpinner();
    }
}

// Runs on the GUI thread. It captures a copy of the collage and the view and ratio of the frame at
// hand, so the job never reads the window's collage. view stays empty when no frame has been drawn
// yet.
std::shared_ptr<CollageCreatorController::GeneratedMosaic>
CollageCreatorController::prepareGeneratedMosaic() const {
    auto generated = std::make_shared<GeneratedMosaic>();
    generated->collage = collageCopyForExport();
    generated->view = m_canvasFrame.view();
    generated->dpr = m_canvasFrame.devicePixelRatio();
    return generated;
}

// Runs as the job. It installs the mosaic into the copy, then renders a frame of it at the
// captured view. The frame's version 0 is replaced when the frame is adopted.
void CollageCreatorController::drawGeneratedMosaic(GeneratedMosaic& generated, GenerationTask& task,
                                                   int threadCount) {
    if (!generated.collage) return;
    // The copy is the job's own: nothing on the GUI thread reads it meanwhile.
    task.install(*generated.collage);
    // With no captured view only the install runs, and generated.frame stays null.
    if (!generated.view) return;
    generated.frame = std::make_unique<CanvasFrameCache>();
    generated.frame->render(*generated.collage, *generated.view, generated.dpr, 0, threadCount);
}

bool CollageCreatorController::installGeneratedMosaic(GeneratedMosaic& generated) {
    // A missing copy, or one still reporting that it needs regeneration, is not taken. The
    // window's collage is then left as it was and false is returned.
    if (!generated.collage || generated.collage->needsMosaicReGeneration()) return false;
    Collage& copy = *generated.collage;
    // What the task's install gives, taken over from the copy that has it: the cells and maps
    // move, they are not copied.
    m_collage->removeAllSelections();
    m_collage->picturePositionsDictionary() = std::move(copy.picturePositionsDictionary());
    m_collage->cellArrayByImportance() = std::move(copy.cellArrayByImportance());
    m_collage->cellsPlacedInImportanceArray() = std::move(copy.cellsPlacedInImportanceArray());
    m_collage->backgroundImageAnalysisDict() = std::move(copy.backgroundImageAnalysisDict());
    m_collage->imageAnalysisDict() = std::move(copy.imageAnalysisDict());
    m_collage->setNeedsMosaicReGeneration(false);
    m_collage->setHasCroppedImageNeedsMosaicReGeneration(false);
    // The copy's members have been moved from, so the copy itself is let go.
    generated.collage.reset();
    setOnscreenDrawingViewNeedsDisplay();
    if (generated.frame) {
        // The frame drawn of the copy is stamped with the window's current state number, as if
        // drawn of the window's collage.
        m_canvasFrame.adopt(std::move(*generated.frame), *m_collage, m_canvasVersion);
        generated.frame.reset();
    }
    return true;
}

// Keeps one account of damage across edits between paints. For example: the frame is at version 5
// and a press gives rects A, so the version becomes 6 with the damage covering 5 to 6. A drag
// before the next paint adds rects B and makes it 5 to 7. The paint then updates A and B only.
void CollageCreatorController::setCanvasRectsNeedDisplay(
    const CanvasTransform& view, const std::optional<std::vector<QRectF>>& rects) {
    // No rects means the change is unbounded, so the whole canvas is redrawn.
    if (!rects) {
        setOnscreenDrawingViewNeedsDisplay();
        return;
    }
    CanvasDamage& damage = m_canvasDamage;
    // Rects come in zoomed-collage drawing coordinates (y upwards). update takes view coordinates,
    // so each rect is mapped here.
    const QTransform toView = view.drawingToView();
    if (m_canvasFrame.contentVersion() == m_canvasVersion) {
        // The frame shows every change so far: this one starts a new account.
        damage = CanvasDamage{true, m_canvasVersion, m_canvasVersion, view, {}};
    } else if (!damage.bounded || damage.toVersion != m_canvasVersion || damage.view != view) {
        // A change since the frame was drawn is not bounded: the whole frame goes anyway.
        damage.bounded = false;
    }
    if (damage.bounded) {
        for (const QRectF& rect : *rects) damage.rects.push_back(toView.mapRect(rect));
    }
    // The version goes up on every call, so a paint in between always sees the frame as out of
    // date.
    ++m_canvasVersion;
    damage.toVersion = m_canvasVersion;
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::forwardCanvasMouse(const QRectF& bounds, const ViewMouseEvent& event,
                                                  int phase) {
    // A press while a gesture is under way: the release of that one was lost.
    if (phase == Down && m_canvasGesture) cancelCanvasGesture();
    // The lost gesture above is cancelled even while busy; any other event is ignored then.
    if (isBusy()) return;
    // A drag or a release belongs to the gesture its press began.
    if (phase != Down && phase != Moved && !m_canvasGesture) return;
    const CanvasTransform view = canvasTransform(bounds.size());
    if (view.isEmpty()) return;
    const QPointF q = view.collagePointAt(event.position - bounds.topLeft());
    // A non-finite point (for instance from an extreme zoom) never reaches the collage.
    if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return;
    // The gesture keeps the canvas size of its press, so that a resize meanwhile does not move
    // its points to other cells.
    const QSizeF zoomed =
        phase == Down || !m_canvasGesture ? view.zoomedSize() : m_canvasGesture->zoomedSize;
    // The cursor is compared afterwards, so canvasCursorChanged is emitted only on a real change.
    const Qt::CursorShape cursorBefore = m_collage->cursorShape();
    if (phase == Moved) {
        // Hovering changes no cells: no damage, no undo step, no redraw.
        m_collage->mouseMovedAt(q, zoomed.width(), zoomed.height(), event.modifiers);
    } else {
        // Built before the collage handles the event, so changedRects can compare against the
        // state before it.
        const CanvasEditDamage damage(*m_collage, zoomed, q);
        switch (phase) {
            case Down:
                // The order matters: the snapshot must be taken before mouseDownAt, or it would
                // already hold the press's effect.
                beginUndoGesture();
                m_collage->setDrawFast(true);
                // The state before the press, selection included, for the step a move will
                // file; a press that only selects is no edit.
                m_canvasGesture = CanvasGesture{zoomed, takeDeferredUndoSnapshot()};
                m_collage->mouseDownAt(q, zoomed.width(), zoomed.height(), event.modifiers,
                                       event.clickCount);
                // Each event of the gesture asks whether tiles moved. fileCanvasGestureStep moves
                // the snapshot out when it files, so a gesture files at most one undo step.
                fileCanvasGestureStep();
                break;
            case Dragged:
                m_collage->mouseDraggedAt(q, zoomed.width(), zoomed.height(), event.modifiers);
                fileCanvasGestureStep();
                break;
            // Up: draw-fast mode ends before the release is handled, and the gesture and its undo
            // grouping close after the last step is filed.
            default:
                m_collage->setDrawFast(false);
                m_collage->mouseUpAt(q, zoomed.width(), zoomed.height(), event.modifiers);
                fileCanvasGestureStep();
                m_canvasGesture.reset();
                endUndoGesture();
                break;
        }
        // Rects for the canvas of the press; the view shows that canvas unless it was resized.
        setCanvasRectsNeedDisplay(
            view, zoomed == view.zoomedSize() ? damage.changedRects(*m_collage) : std::nullopt);
    }
    if (m_collage->cursorShape() != cursorBefore)
        emit canvasCursorChanged(m_collage->cursorShape());
}

void CollageCreatorController::fileCanvasGestureStep() {
    // Returns at once after the step has been filed, because before was moved out then.
    if (!m_canvasGesture || !m_canvasGesture->before) return;
    // Maps that share every row compare row pointers only, so asking after each mouse event
    // costs next to nothing until a tile really moves.
    if (m_canvasGesture->before->picturePositionsDictionary() ==
        m_collage->picturePositionsDictionary()) {
        return;
    }
    // Takes ownership of the snapshot, leaving before null for the rest of the gesture.
    registerDeferredUndoStep(std::move(m_canvasGesture->before), tr("Move Tile"));
}

// Ends the gesture as a release at initialLocation. No CanvasEditDamage is taken, so the whole
// canvas is redrawn.
void CollageCreatorController::cancelCanvasGesture() {
    if (!m_canvasGesture) return;
    const QSizeF zoomed = m_canvasGesture->zoomedSize;
    // Released where it was pressed: the held tile goes back to its own cell.
    m_collage->setDrawFast(false);
    m_collage->mouseUpAt(m_collage->initialLocation(), zoomed.width(), zoomed.height(),
                         Qt::NoModifier);
    fileCanvasGestureStep();
    m_canvasGesture.reset();
    endUndoGesture();
    emit canvasCursorChanged(m_collage->cursorShape());
    setOnscreenDrawingViewNeedsDisplay();
}

// Unlike cancelCanvasGesture, the collage gets no release and no step is filed; only the gesture
// and its undo grouping are dropped.
void CollageCreatorController::forgetCanvasGesture() {
    if (!m_canvasGesture) return;
    m_canvasGesture.reset();
    endUndoGesture();
    emit canvasCursorChanged(Qt::ArrowCursor);
}

void CollageCreatorController::mouseDownInBounds(const QRectF& bounds,
                                                 const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Down);
}

void CollageCreatorController::mouseDraggedInBounds(const QRectF& bounds,
                                                    const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Dragged);
}

void CollageCreatorController::mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) {
    // A gesture begun before a job started ends even while it runs, as if it had not moved
    // (jobs work on their own data, never on the window's collage).
    if (isBusy()) {
        cancelCanvasGesture();
        return;
    }
    forwardCanvasMouse(bounds, event, Up);
}

void CollageCreatorController::mouseMovedInBounds(const QRectF& bounds,
                                                  const ViewMouseEvent& event) {
    forwardCanvasMouse(bounds, event, Moved);
}

void CollageCreatorController::mouseGestureCancelled() { cancelCanvasGesture(); }

// Draw-fast mode covers the whole live resize; its end turns it off, shows the spinner and asks
// for a full redraw.
void CollageCreatorController::drawingViewWillStartLiveResize() { m_collage->setDrawFast(true); }

void CollageCreatorController::drawingViewDidEndLiveResize() {
    m_collage->setDrawFast(false);
    startBusySpinner();
    setOnscreenDrawingViewNeedsDisplay();
}

// The drop point is not used; the pictures are added as a batch.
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
    // Placing a picture needs a generated mosaic; without one the user is asked to generate it and
    // nothing changes.
    if (m_collage->needsMosaicReGeneration()) {
        m_services.showAlert(
            AlertRequest{tr("Generate Mosaic"), tr("Please generate the mosaic."), {tr("OK")}});
        return;
    }
    const CanvasTransform view = canvasTransform(bounds.size());
    if (view.isEmpty()) return;
    // The document is marked dirty with the step's name before the collage changes.
    makeDocumentDirty(tr("Place Picture"));
    const QSizeF zoomed = view.zoomedSize();
    const QPointF q = view.collagePointAt(point - bounds.topLeft());
    // Taken before the drop for the same reason as in forwardCanvasMouse.
    const CanvasEditDamage damage(*m_collage, zoomed, q);
    m_collage->imageDraggedFromImagesCollectionViewAt(q, zoomed.width(), zoomed.height(), index);
    setCanvasRectsNeedDisplay(view, damage.changedRects(*m_collage));
}

void CollageCreatorController::showAddFromPhotosHelp() { showAddingPicturesHelp(); }

// Keeps one cached frame, keyed by the main picture's cache key, the pixel size and the
// pan-and-zoom crop. A request with another size or crop replaces it. For example, 300.4 x 200 at
// dpr 1.5 rounds up to 451 x 300 pixels.
QImage CollageCreatorController::mainPictureFrame(QSizeF size, qreal dpr) {
    const QImage& main = m_collage->mainImage();
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (main.isNull() || pixels.isEmpty()) return {};
    MainPictureFrameKey key{main.cacheKey(), pixels, std::nullopt};
    if (const auto& crop = m_collage->mainImagePanZoom()) {
        key.crop = std::array<double, 3>{crop->cx(), crop->cy(), crop->l()};
    }
    // A key match alone is not enough: a null cached frame is drawn anew.
    if (!m_mainPictureFrame.isNull() && m_mainPictureFrameKey == key) return m_mainPictureFrame;
    QImage frame = CollagePainter::makeCanvas(pixels);
    frame.setDevicePixelRatio(dpr);
    {
        QPainter painter(&frame);
        CollagePainter::setUpBand(painter, size.height(), 0.0, dpr);
        // The pictures are prepared for this drawing only; the canvas frame's cache is not used.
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
    // Kept for getZoomViewPointFrom and the overview's drag, even when empty.
    m_mainImageDrawRectInZoomView = r;
    if (r.isEmpty()) return;
    painter.save();
    painter.translate(bounds.topLeft() + r.topLeft());
    const QImage picture = mainPictureFrame(r.size(), devicePixelRatioOf(painter));
    if (!picture.isNull()) painter.drawImage(QPointF(0.0, 0.0), picture);
    // Everything outside the visible part is darkened; the part itself is framed in yellow. The
    // part is in drawing orientation (y upwards), the view counts rows downwards.
    const QRectF& dz = m_displayZoomPartRect;
    // Flipped into rows counted downwards. For example, dz (0.25, 0.25, 0.5, 0.5) in a 200x100
    // picture gives (50, 25, 100, 50).
    const QRectF part(dz.x() * r.width(), (1.0 - dz.y() - dz.height()) * r.height(),
                      dz.width() * r.width(), dz.height() * r.height());
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0.0, 0.0), r.size()));
    outside.addRect(part);
    // With odd-even filling the part lies inside both rectangles, so only the area around it is
    // darkened.
    outside.setFillRule(Qt::OddEvenFill);
    painter.fillPath(outside, QColor(0, 0, 0, 128));
    painter.setPen(QPen(Qt::yellow, 2.0));
    painter.drawRect(part);
    painter.restore();
}

// Returns a point relative to the picture's lower left corner, with y upwards. For example, r (10,
// 20, 200, 100) and a press at (60, 70) in the view give (50, 50).
QPointF CollageCreatorController::getZoomViewPointFrom(const QRectF& bounds,
                                                       const ViewMouseEvent& event) const {
    const QRectF& r = m_mainImageDrawRectInZoomView;
    const QPointF inView = event.position - bounds.topLeft();
    return QPointF(inView.x() - r.x(), r.y() + r.height() - inView.y());
}

void CollageCreatorController::mouseDownInZoomViewBounds(const QRectF& bounds,
                                                         const ViewMouseEvent& event) {
    // A press after a drag whose release never came lets go of that one first.
    cancelZoomViewDrag();
    const QPointF point = getZoomViewPointFrom(bounds, event);
    m_initialZoomViewLocation = m_previousZoomViewLocation = m_currentZoomViewLocation = point;
    const QRectF& r = m_mainImageDrawRectInZoomView;
    if (r.isEmpty()) return;
    const QRectF& dz = m_displayZoomPartRect;
    // Here y is not flipped, because the press point is also measured upwards. The 4-pixel inset
    // makes frame invalid when the part is under 8 pixels wide or high, and then no drag starts.
    const QRectF frame = QRectF(dz.x() * r.width(), dz.y() * r.height(), dz.width() * r.width(),
                                dz.height() * r.height())
                             .adjusted(4.0, 4.0, -4.0, -4.0);
    if (frame.isValid() && frame.contains(point)) {
        // The value 5 marks a drag of the frame; mouseDraggedInZoomViewBounds acts only on it.
        m_zoomViewHandle = 5;
        emit zoomViewCursorChanged(Qt::ClosedHandCursor);
    }
}

void CollageCreatorController::mouseDraggedInZoomViewBounds(const QRectF& bounds,
                                                            const ViewMouseEvent& event) {
    // The locations are tracked even when no frame drag is under way.
    m_previousZoomViewLocation = m_currentZoomViewLocation;
    m_currentZoomViewLocation = getZoomViewPointFrom(bounds, event);
    const QRectF& r = m_mainImageDrawRectInZoomView;
    if (m_zoomViewHandle != 5 || r.isEmpty()) return;
    const QPointF moved = m_currentZoomViewLocation - m_previousZoomViewLocation;
    if (!std::isfinite(moved.x()) || !std::isfinite(moved.y())) return;
    // Pixel motion over the picture's size gives unit motion of the centre. Both use y upwards, so
    // y is added as it is.
    double x = m_visibleCenter.x() + moved.x() / r.width();
    double y = m_visibleCenter.y() + moved.y() / r.height();
    // The frame stops at the edges of the picture.
    const QRectF& dz = m_displayZoomPartRect;
    // For example, with a part half as wide as the picture the centre's x stays within [0.25,
    // 0.75].
    if (x < dz.width() * 0.5) x = dz.width() * 0.5;
    if (x > 1.0 - dz.width() * 0.5) x = 1.0 - dz.width() * 0.5;
    if (y < dz.height() * 0.5) y = dz.height() * 0.5;
    if (y > 1.0 - dz.height() * 0.5) y = 1.0 - dz.height() * 0.5;
    m_visibleCenter = QPointF(x, y);
    emit zoomChanged();
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::mouseUpInZoomViewBounds(const QRectF& bounds,
                                                       const ViewMouseEvent& event) {
    m_previousZoomViewLocation = m_currentZoomViewLocation;
    m_currentZoomViewLocation = getZoomViewPointFrom(bounds, event);
    cancelZoomViewDrag();
}

void CollageCreatorController::mouseMovedInZoomViewBounds(const QRectF&, const ViewMouseEvent&) {}

void CollageCreatorController::cancelZoomViewDrag() {
    // The arrow cursor is sent only when a drag was under way.
    if (m_zoomViewHandle != 0) emit zoomViewCursorChanged(Qt::ArrowCursor);
    m_zoomViewHandle = 0;
}

void CollageCreatorController::zoomView(double value) {
    if (std::isnan(value)) return;
    // NaN is ignored; any other value is clamped. A result of exactly 1.0 resets the centre and
    // hides the overview.
    m_zoom = std::clamp(value, kMinZoom, kMaxZoom);
    if (m_zoom == 1.0) {
        resetZoom();
    } else {
        m_zoomViewContainerShown = true;
        emit zoomChanged();
    }
    setZoomViewNeedsDisplay();
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::resetZoom() {
    m_zoom = 1.0;
    m_visibleCenter = QPointF(0.5, 0.5);
    m_zoomViewContainerShown = false;
    cancelZoomViewDrag();
    emit zoomChanged();
    setZoomViewNeedsDisplay();
    // The canvas too: the menu's command comes without any other redraw.
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::closeZoomView() { resetZoom(); }

void CollageCreatorController::moveVisibleCenterX(double x) {
    if (std::isnan(x)) return;
    // Unlike a drag in the overview, this clamps to the whole picture, not to the half-size of the
    // part shown.
    m_visibleCenter.setX(std::clamp(x, 0.0, 1.0));
    emit zoomChanged();
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::moveVisibleCenterY(double y) {
    if (std::isnan(y)) return;
    m_visibleCenter.setY(std::clamp(y, 0.0, 1.0));
    emit zoomChanged();
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::drawMainImageHolderViewOnCurrentContextInBounds(
    QPainter& painter, const QRectF& bounds) {
    const QRectF r = CanvasTransform::getClipRectFromBounds(
        bounds.size(), QSizeF(double(m_collage->width()), double(m_collage->height())));
    if (r.isEmpty()) return;
    // Shares the single cached frame with the overview, so alternating sizes between the two views
    // draw it anew each time.
    const QImage picture = mainPictureFrame(r.size(), devicePixelRatioOf(painter));
    if (!picture.isNull()) painter.drawImage(bounds.topLeft() + r.topLeft(), picture);
}

}  // namespace quillon
