/*
 * Runs the crop sheet: crop(image, …) opens it on a picture with a starting frame, the view then
 * calls layOut, drawing and the mouse methods to move and resize that frame, and crop(),
 * deleteCrop() or cancel() close it, the first two passing the answer to the delegate. The frame
 * lives in picture-drawing coordinates, with y upwards and the origin at m_myorigin. It is
 * measured in picture pixels until the first layout, then in view units, and it is rescaled so
 * that it keeps its place on the picture. Cursors form a stack over a hover cursor, and the cursor
 * and the width/height text are signalled only when they actually change.
 */
#include "app/core/cropimagecontroller.h"

#include "base/programmererror.h"
#include "model/collagepainter.h"
#include "model/pictureplacement.h"
#include "model/shapeoutlines.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// Within a handle's reach of an edge line.
constexpr double kHandleReach = 4.0;
// How far a frame corner may stray off the drawn picture and still count as on it.
constexpr double kFrameTolerance = 1e-8;
// How far (picture pixels) the placement rule lets a crop window reach past the picture; a window
// further out has its centre off the picture and selects nothing sensible.
constexpr double kPictureTolerance = 1e-5;

// Any NaN or infinite coordinate makes the rectangle unusable.
bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Zero or negative sizes fail, so an empty placement result falls back to the default window or to
// a refusal.
bool hasArea(const QRectF& r) { return isFinite(r) && r.width() > 0.0 && r.height() > 0.0; }

bool isFinite(const PanZoomPos& p) {
    return std::isfinite(p.cx()) && std::isfinite(p.cy()) && std::isfinite(p.l());
}

// Position and size are scaled alike, so the rectangle keeps its fractional place when the drawn
// picture changes size.
QRectF scaled(const QRectF& r, double fx, double fy) {
    return QRectF(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy);
}

QPointF scaled(QPointF p, double fx, double fy) { return QPointF(p.x() * fx, p.y() * fy); }

}  // namespace

CropImageController::CropImageController(QObject* parent) : QObject(parent) {}

Result<void> CropImageController::crop(const QImage& image, std::optional<double> wtoh,
                                       std::optional<PanZoomPos> panZoom, bool constrainWToHRatio,
                                       int shape, const QVariantMap& identifyingData) {
    // A null picture opens no sheet, yet the call still returns success.
    if (image.isNull()) return {};
    if (constrainWToHRatio && !wtoh) {
        throw ProgrammerError("a crop with a locked ratio needs the ratio");
    }
    // Drawing must never throw: an outline code the drawing could not make is refused here.
    getPictureEnclosingPathForDrawingRect(QRectF(0.0, 0.0, 1.0, 1.0), shape);

    const Error refusal{tr("The picture can\u2019t be cropped."),
                        tr("The shape to crop it to has no usable width-to-height ratio.")};
    // A ratio of zero, a negative ratio or NaN gives a refusal, and the sheet stays closed.
    if (wtoh && !(std::isfinite(*wtoh) && *wtoh > 0.0)) return refusal;

    // The frame starts as the part of the picture the crop window selects for the ratio, laid
    // out in picture units until a view with room for the picture shows it.
    const QSizeF pictureSize(image.size());
    const QRectF pictureRect(QPointF(0.0, 0.0), pictureSize);
    // Only the shape of ratioRect matters: a wtoh of 1.5 gives a 1.5×1 rectangle; without a ratio,
    // the picture's own shape is used.
    const QRectF ratioRect = wtoh ? QRectF(0.0, 0.0, *wtoh, 1.0) : pictureRect;
    const QRectF onPicture = pictureRect.adjusted(-kPictureTolerance, -kPictureTolerance,
                                                  kPictureTolerance, kPictureTolerance);
    QRectF source;
    // A stored window is used only if it is finite and its rectangle lies on the picture within
    // kPictureTolerance; otherwise the default window for the ratio is used.
    if (panZoom && isFinite(*panZoom)) {
        PanZoomPos window = *panZoom;
        source = PicturePlacement::getImageInsetRect(pictureSize, ratioRect, &window);
    }
    if (!hasArea(source) || !onPicture.contains(source)) {
        source = PicturePlacement::getImageInsetRect(pictureSize, ratioRect, nullptr);
    }
    // A stored window may reach past the picture by a rounding error; exactly on the picture,
    // every edge of the frame stays draggable.
    source = source.intersected(pictureRect);
    if (!hasArea(source)) return refusal;

    // The cursor is read before the reset, so that announceCursor signals only a real change.
    const Qt::CursorShape cursorBefore = cursorShape();
    // A gesture left over from an earlier sheet is ended here, and its pushed cursor is popped.
    endGesture();
    m_hoverCursor = Qt::ArrowCursor;
    m_image = image;
    m_wtoh = wtoh;
    m_constrainWtoHRatio = constrainWToHRatio;
    m_shape = shape;
    m_identifyingDataDict = identifyingData;
    m_handle = kNoHandle;
    m_myorigin = QPointF();
    m_initialLocation = m_currentLocation = m_previousLocation = QPointF();
    m_drawInRect = pictureRect;
    m_myframe = source;
    // Example: a 4000×1000 picture with a 1000×1000 frame gives (0.25, 1.0). Because it is a
    // fraction, the opening size follows every later layout scaling.
    m_openingFrameFraction =
        QSizeF(source.width() / pictureSize.width(), source.height() / pictureSize.height());
    // A layout is forced on the next draw or mouse event, even if the view's size matches the last
    // one.
    m_laidOutInView = false;
    m_layoutSize = QSizeF();
    m_shownImage = QImage();
    m_open = true;
    announceCursor(cursorBefore);
    announceDisplayWtoH();
    emit needsDisplay();
    emit sheetBegan();
    return {};
}

void CropImageController::crop() {
    if (!m_open) return;
    const CropResult result = cropResult();
    const QVariantMap identifyingData = m_identifyingDataDict;
    // Closed first, so that an answer that fails or opens another sheet finds this one done.
    endSheet();
    // The result and the data were copied before endSheet, so the answer carries the frame exactly
    // as it was.
    if (m_delegate) m_delegate->cropSelectedTo(result, identifyingData);
}

void CropImageController::deleteCrop() {
    if (!m_open) return;
    endSheet();
    if (m_delegate) m_delegate->removeCropFromSelected();
}

void CropImageController::cancel() { endSheet(); }

QString CropImageController::displayWtoH() const {
    // There is no text when the ratio is locked, or when the frame width is zero or NaN. Example:
    // a 300×200 frame shows "Width/Height: 1.50".
    if (m_constrainWtoHRatio || !(m_myframe.width() > 0.0)) return QString();
    return tr("Width/Height: %1").arg(m_myframe.width() / m_myframe.height(), 4, 'f', 2);
}

double CropImageController::woh() const {
    // With a locked ratio the given value is used, not the measured frame, so rounding can't make
    // the shape drift over many drag steps.
    if (m_constrainWtoHRatio && m_wtoh) return *m_wtoh;
    return m_myframe.width() / m_myframe.height();
}

CropResult CropImageController::cropResult() const {
    const double x = m_myframe.x();
    const double y = m_myframe.y();
    const double w = m_myframe.width();
    const double h = m_myframe.height();
    // Example: with the picture drawn at 400×300 and a frame at x 100, y 50, w 200, h 150, the
    // result is ratio 1.333, cx 0.5, cy 0.4167 and l 0.5.
    return CropResult{
        w / h, PanZoomPos((x + w / 2) / m_drawInRect.width(), (y + h / 2) / m_drawInRect.height(),
                          w / m_drawInRect.width())};
}

Qt::CursorShape CropImageController::cursorShape() const {
    // The top of the pushed stack, set during a drag, wins over the hover cursor.
    return m_pushedCursors.empty() ? m_hoverCursor : m_pushedCursors.back();
}

bool CropImageController::isAValidFrameRect(const QRectF& r) const {
    // All four corners must lie on the drawn picture, allowing kFrameTolerance.
    const QRectF on =
        m_drawInRect.adjusted(-kFrameTolerance, -kFrameTolerance, kFrameTolerance, kFrameTolerance);
    const auto inside = [&on](double x, double y) {
        return x >= on.left() && x <= on.right() && y >= on.top() && y <= on.bottom();
    };
    const double x0 = r.x();
    const double y0 = r.y();
    const double x1 = r.x() + r.width();
    const double y1 = r.y() + r.height();
    if (!(inside(x0, y0) && inside(x1, y0) && inside(x0, y1) && inside(x1, y1))) return false;
    // A frame that opened at or below the minimum (a very long picture, an extreme ratio) may
    // keep its size, so that it can still be moved and grown.
    const auto bigEnough = [](double side, double openingSide) {
        // The opening side is the opening fraction times the current drawn size, so the exception
        // to the minimum still holds after layOut rescales the frame.
        return side > kMinimumFrameSide ||
               (openingSide <= kMinimumFrameSide && side >= openingSide - kFrameTolerance);
    };
    return bigEnough(r.width(), m_openingFrameFraction.width() * m_drawInRect.width()) &&
           bigEnough(r.height(), m_openingFrameFraction.height() * m_drawInRect.height());
}

void CropImageController::layOut(const QRectF& bounds) {
    if (m_image.isNull()) return;
    // Only a change in size triggers a new layout; the origin depends on the size alone.
    if (m_laidOutInView && bounds.size() == m_layoutSize) return;
    const double innerWidth = bounds.width() - 2 * kViewInset;
    const double innerHeight = bounds.height() - 2 * kViewInset;
    // When the view has no room inside the inset, m_laidOutInView stays false, so drawing and
    // mouse input are ignored.
    if (!(innerWidth > 0.0 && innerHeight > 0.0)) return;

    const double iw = m_image.width();
    const double ih = m_image.height();
    double width = 0.0;
    double height = 0.0;
    QPointF origin;
    // Example: a 1000×500 picture (ratio 2.0) in a 400×400 inner area (ratio 1.0) takes the else
    // branch, giving 400×200 with the origin moved down 100.
    if (iw / ih <= innerWidth / innerHeight) {
        height = innerHeight;
        width = iw / ih * innerHeight;
        origin = QPointF(kViewInset + (innerWidth - width) / 2, kViewInset);
    } else {
        width = innerWidth;
        height = ih / iw * innerWidth;
        origin = QPointF(kViewInset, kViewInset + (innerHeight - height) / 2);
    }
    if (!(width > 0.0 && height > 0.0)) return;

    // The frame keeps its place on the picture whatever size the picture is drawn at.
    const double fx = width / m_drawInRect.width();
    const double fy = height / m_drawInRect.height();
    m_myframe = scaled(m_myframe, fx, fy);
    m_initialLocation = scaled(m_initialLocation, fx, fy);
    m_currentLocation = scaled(m_currentLocation, fx, fy);
    m_previousLocation = scaled(m_previousLocation, fx, fy);
    m_drawInRect = QRectF(0.0, 0.0, width, height);
    m_myorigin = origin;
    m_layoutSize = bounds.size();
    m_laidOutInView = true;
}

bool CropImageController::readyForMouse(const QRectF& bounds) {
    if (!m_open) return false;
    layOut(bounds);
    return m_laidOutInView;
}

QPointF CropImageController::getPointFrom(const QRectF& bounds, const ViewMouseEvent& event) const {
    // The view's downward y becomes upward y measured from the bottom of the bounds: in 500-high
    // bounds at y 0, an event at y 100 lies 400 up.
    const QPointF inView(event.position.x() - bounds.x(),
                         bounds.y() + bounds.height() - event.position.y());
    return inView - m_myorigin;
}

int CropImageController::zoneAt(QPointF p) const {
    const double x = m_myframe.x();
    const double y = m_myframe.y();
    const double w = m_myframe.width();
    const double h = m_myframe.height();
    const double px = p.x();
    const double py = p.y();
    // The move zone is the frame shrunk by kHandleReach on every side and is tested first; a frame
    // 8 units wide or less has no move zone.
    if (px >= x + kHandleReach && px < x + w - kHandleReach && py >= y + kHandleReach &&
        py < y + h - kHandleReach) {
        return kWholeFrame;
    }
    // Edge zones need the pointer strictly between the other two edges, so the corners belong to
    // no zone.
    const bool alongVertical = y < py && py < y + h;
    const bool alongHorizontal = x < px && px < x + w;
    if (std::abs(px - x) < kHandleReach && alongVertical) return kLeftEdge;
    if (std::abs(px - (x + w)) < kHandleReach && alongVertical) return kRightEdge;
    // With y upwards, kBottomEdge is the line at y and kTopEdge is the line at y + h.
    if (std::abs(py - y) < kHandleReach && alongHorizontal) return kBottomEdge;
    if (std::abs(py - (y + h)) < kHandleReach && alongHorizontal) return kTopEdge;
    return kNoHandle;
}

void CropImageController::drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) {
    if (m_image.isNull()) return;
    layOut(bounds);
    // A view with no room for the picture shows nothing.
    if (!m_laidOutInView || bounds.size() != m_layoutSize) return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Picture-drawing coordinates: origin at the view's lower left plus myorigin, y upwards.
    painter.translate(bounds.x(), bounds.y() + bounds.height());
    painter.scale(1.0, -1.0);
    painter.translate(m_myorigin);

    const QImage& shown = shownImage(painter);
    CollagePainter::drawImage(painter, shown, m_drawInRect,
                              QRectF(QPointF(0.0, 0.0), QSizeF(shown.size())), 1.0);

    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    // With odd-even filling, the picture rectangle plus the crop outline darkens only the part of
    // the picture outside the outline.
    outside.addRect(m_drawInRect);
    outside.addPath(getPictureEnclosingPathForDrawingRect(m_myframe, m_shape));
    painter.fillPath(outside, QColor::fromRgbF(0.0, 0.0, 0.0, 0.5));

    painter.setPen(QPen(QColor(Qt::yellow), 3.0));
    painter.setBrush(Qt::NoBrush);
    // The yellow rectangle follows the frame even when the outline drawn inside it is not a
    // rectangle.
    painter.drawRect(m_myframe);
    painter.restore();
}

const QImage& CropImageController::shownImage(QPainter& painter) {
    // Without a paint device the ratio is taken as 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::lround(m_drawInRect.width() * ratio))),
                       std::max(1, int(std::lround(m_drawInRect.height() * ratio))));
    // Only a reduction is worth keeping; a small picture is enlarged by the painter as it is.
    if (pixels.width() >= m_image.width() || pixels.height() >= m_image.height()) {
        return m_image;
    }
    // The reduced copy is remade only when the target pixel size changes. Example: drawn at
    // 400×300 with ratio 2, the target is 800×600.
    if (m_shownImage.size() != pixels) {
        m_shownImage = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_shownImage;
}

void CropImageController::mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) {
    // A press while the sheet is closed, or before any layout, is ignored.
    if (!readyForMouse(bounds)) return;
    const Qt::CursorShape before = cursorShape();
    endGesture();
    const QPointF p = getPointFrom(bounds, event);
    m_initialLocation = m_previousLocation = m_currentLocation = p;
    m_handle = zoneAt(p);
    // A press outside every zone pushes no cursor and leaves m_handle at kNoHandle, so endGesture
    // pops nothing.
    switch (m_handle) {
        case kWholeFrame:
            pushCursor(Qt::ClosedHandCursor);
            break;
        case kLeftEdge:
        case kRightEdge:
            pushCursor(Qt::SizeHorCursor);
            break;
        case kTopEdge:
        case kBottomEdge:
            pushCursor(Qt::SizeVerCursor);
            break;
        default:
            break;
    }
    announceCursor(before);
}

void CropImageController::mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) {
    if (!readyForMouse(bounds)) return;
    const QPointF p = getPointFrom(bounds, event);
    m_previousLocation = m_currentLocation;
    m_currentLocation = p;
    const double dx = m_currentLocation.x() - m_previousLocation.x();
    const double dy = m_currentLocation.y() - m_previousLocation.y();
    // Shift keeps the ratio for this step only; a locked ratio always keeps it.
    const bool keep = m_constrainWtoHRatio || event.modifiers.testFlag(Qt::ShiftModifier);
    const double ratio = woh();
    const double x = m_myframe.x();
    const double y = m_myframe.y();
    const double w = m_myframe.width();
    const double h = m_myframe.height();

    QRectF r;
    switch (m_handle) {
        case kWholeFrame:
            r = QRectF(x + dx, y + dy, w, h);
            break;
        case kLeftEdge: {
            // The right edge stays fixed. With the ratio kept, the top (y + h) stays put: for w
            // 200, h 100, ratio 2 and dx −20, the width becomes 220, the height 110, and y drops
            // by 10.
            r = QRectF(x + dx, y, w - dx, h);
            if (keep) {
                const double height = r.width() / ratio;
                r = QRectF(r.x(), y + h - height, r.width(), height);
            }
            break;
        }
        case kRightEdge:
            r = QRectF(x, y, w + dx, h);
            // The left and bottom edges stay fixed, and the top follows the new width.
            if (keep) r.setHeight(r.width() / ratio);
            break;
        case kTopEdge:
            r = QRectF(x, y, w, h + dy);
            // The bottom and left edges stay fixed, and the width follows the new height.
            if (keep) r.setWidth(r.height() * ratio);
            break;
        case kBottomEdge: {
            r = QRectF(x, y + dy, w, h - dy);
            if (keep) {
                const double width = r.height() * ratio;
                // Dragging the bottom edge with the ratio kept holds the frame's right side fixed.
                r = QRectF(x + w - width, r.y(), width, r.height());
            }
            break;
        }
        default:
            // A drag that began outside every zone changes no frame, though the pointer position
            // above has already been recorded.
            return;
    }
    // A step that would leave the picture or make the frame too small is skipped; the pointer
    // position is taken over all the same, so later steps move relative to it.
    if (isAValidFrameRect(r)) setFrame(r);
}

void CropImageController::mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) {
    // A release still ends the gesture when no layout is possible; only the pointer update needs
    // one.
    if (!m_open) return;
    layOut(bounds);
    m_previousLocation = m_currentLocation;
    if (m_laidOutInView) m_currentLocation = getPointFrom(bounds, event);
    const Qt::CursorShape before = cursorShape();
    endGesture();
    announceCursor(before);
}

void CropImageController::mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) {
    if (!readyForMouse(bounds)) return;
    switch (zoneAt(getPointFrom(bounds, event))) {
        case kWholeFrame:
            setHoverCursor(Qt::OpenHandCursor);
            break;
        case kLeftEdge:
        case kRightEdge:
            setHoverCursor(Qt::SizeHorCursor);
            break;
        case kTopEdge:
        case kBottomEdge:
            setHoverCursor(Qt::SizeVerCursor);
            break;
        default:
            setHoverCursor(Qt::ArrowCursor);
            break;
    }
}

void CropImageController::setFrame(const QRectF& frame) {
    m_myframe = frame;
    announceDisplayWtoH();
    emit needsDisplay();
}

void CropImageController::endSheet() {
    // Closing twice emits sheetEnded only once.
    if (!m_open) return;
    const Qt::CursorShape before = cursorShape();
    endGesture();
    m_hoverCursor = Qt::ArrowCursor;
    m_open = false;
    announceCursor(before);
    emit sheetEnded();
}

void CropImageController::endGesture() {
    // Each handle other than kNoHandle pushed exactly one cursor at the press, so exactly one is
    // popped.
    if (m_handle != kNoHandle) popCursor();
    m_handle = kNoHandle;
}

void CropImageController::pushCursor(Qt::CursorShape shape) { m_pushedCursors.push_back(shape); }

void CropImageController::popCursor() {
    if (!m_pushedCursors.empty()) m_pushedCursors.pop_back();
}

void CropImageController::setHoverCursor(Qt::CursorShape shape) {
    const Qt::CursorShape before = cursorShape();
    m_hoverCursor = shape;
    announceCursor(before);
}

void CropImageController::announceCursor(Qt::CursorShape before) {
    if (cursorShape() != before) emit cursorChanged(cursorShape());
}

void CropImageController::announceDisplayWtoH() {
    const QString text = displayWtoH();
    // The text is signalled only when it differs from the last text announced.
    if (text == m_announcedDisplayWtoH) return;
    m_announcedDisplayWtoH = text;
    emit displayWtoHChanged(text);
}

}  // namespace quillon
