// The text overlay of Collage: its items and commands, the text layer's mouse handling with
// snapping, and the drawing of the items. Kept apart from collage.cpp because the layer is a
// subject of its own.

#include "model/collage.h"

#include "model/pictureplacement.h"
#include "model/shadowpainter.h"
#include "model/shapeoutlines.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <set>

namespace quillon {

namespace {

// One degree, the step of the rotation commands.
constexpr double kOneDegree = 0.017453292519943295;
// A new first item on a collage at least this wide starts at kLargeCollageFontSize points.
constexpr qint64 kLargeCollageWidth = 4501;
constexpr double kLargeCollageFontSize = 144.0;
// A centre or edge within this fraction of the canvas of a guide line snaps onto it.
constexpr double kSnapDistance = 0.005;
// A value far outside the 0..1 canvas fractions, marking an axis on which no guide line matched.
constexpr double kNoSnap = -9999999.0;
// The shadow unit of the background box: this many canvas units per 2400 of canvas width.
constexpr double kBoxShadowUnit = 30.0;
// Example: a canvas 4800 wide gives a shadow unit of 4800 / 2400 x 30 = 60 canvas units.
constexpr double kBoxShadowCanvasWidth = 2400.0;
// The background box reaches beyond the text by this fraction of its width plus height.
constexpr double kBoxMargin = 0.025;
// Guide lines run this far beyond the canvas.
constexpr double kGuideOverhang = 5.0;
// Stroke width of the yellow snapping guides, in the units of the painter they are drawn with.
constexpr double kGuideWidth = 1.5;

QColor frameColor() { return QColor(128, 128, 128); }

// The segment order of the alignment control (left, centre, right, justified) and the item's
// alignment codes map onto each other both ways with the same table.
constexpr qint64 kSegmentAlignment[4] = {TextPosition::kAlignLeft, TextPosition::kAlignCenter,
                                         TextPosition::kAlignRight, TextPosition::kAlignJustified};

}  // namespace

// ---- Items and commands -------------------------------------------------------------------------

TextPosition* Collage::selectedTextPositionObject() {
    // Any index outside the list, including -1 for no selection, yields null, and every command
    // below then does nothing.
    if (m_selectedTextPosition < 0 || m_selectedTextPosition >= qint64(m_textPositions.size())) {
        return nullptr;
    }
    return &m_textPositions[std::size_t(m_selectedTextPosition)];
}

const TextPosition* Collage::selectedTextPositionObject() const {
    // Shares the non-const lookup; nothing is changed through the cast.
    return const_cast<Collage*>(this)->selectedTextPositionObject();
}

QString Collage::currentSelectedText() const {
    const TextPosition* selected = selectedTextPositionObject();
    return selected ? selected->content() : QString();
}

void Collage::setCurrentSelectedText(const QString& text) {
    if (TextPosition* selected = selectedTextPositionObject()) selected->setContent(text);
}

// Clears every selection, picture and text alike, before appending; the new item is selected
// unless text is locked, and its index is returned either way.
qint64 Collage::addNewText() {
    removeAllSelections();
    // The style follows the last item, which need not be the selected one.
    TextPosition item = m_textPositions.empty()
                            ? TextPosition()
                            : m_textPositions.back().createNewTextPositionByCopyingMyProperties();
    // Only the very first item on a collage at least 4501 wide gets the large size; later items
    // copy the last item's size instead.
    if (m_textPositions.empty() && m_width >= kLargeCollageWidth) {
        item.setFontSize(kLargeCollageFontSize);
    }
    // Observed by the collage's observer before it is stored, so its later property changes are
    // seen like those of every other item.
    item.startObservingProperties(m_observer);
    m_textPositions.push_back(std::move(item));
    const qint64 index = qint64(m_textPositions.size()) - 1;
    if (!m_lockText) m_selectedTextPosition = index;
    return index;
}

qint64 Collage::addNewByCopyingSelectedText() {
    const TextPosition* selected = selectedTextPositionObject();
    if (!selected) return -1;
    TextPosition item = selected->createNewTextPositionByCopyingMyProperties();
    // The copy takes the selected item's properties and its text with " Copy" appended; at the end
    // of the list it is drawn on top and found first by ptLiesInTextBoundary.
    item.setContent(selected->content() + QStringLiteral(" Copy"));
    item.startObservingProperties(m_observer);
    m_textPositions.push_back(std::move(item));
    const qint64 index = qint64(m_textPositions.size()) - 1;
    if (!m_lockText) m_selectedTextPosition = index;
    return index;
}

bool Collage::removeSelectedText() {
    TextPosition* selected = selectedTextPositionObject();
    if (!selected) return false;
    // Observation stops before the item leaves the list, and its index is taken before the
    // selection is cleared.
    selected->stopObservingProperties(m_observer);
    const qint64 index = m_selectedTextPosition;
    removeAllTextSelections();
    m_textPositions.erase(m_textPositions.begin() + index);
    return true;
}

void Collage::setTextAlignment(qint64 segment) {
    TextPosition* selected = selectedTextPositionObject();
    // Segments outside 0..3 are ignored; 0 left, 1 centre, 2 right, 3 justified, through
    // kSegmentAlignment.
    if (!selected || segment < 0 || segment > 3) return;
    selected->setAlignment(kSegmentAlignment[segment]);
}

qint64 Collage::indexOfAlignment() const {
    const TextPosition* selected = selectedTextPositionObject();
    if (!selected) return 0;
    const auto* found = std::find(std::begin(kSegmentAlignment), std::end(kSegmentAlignment),
                                  selected->alignment());
    // No selection, or an alignment code missing from the table, shows as segment 0.
    return found == std::end(kSegmentAlignment) ? 0 : found - std::begin(kSegmentAlignment);
}

bool Collage::showClickOnTextToEditLabel() const {
    // The hint shows only while text is editable, nothing is selected and there is at least one
    // item.
    if (m_lockText || m_selectedTextPosition != -1) return false;
    return !m_textPositions.empty();
}

namespace {

// A point below 100 points, a hundredth of the size (whole points) above.
double fontSizeStep(double size) { return size > 100.0 ? std::trunc(size / 100.0) : 1.0; }

}  // namespace

void Collage::increaseFontSize() {
    TextPosition* selected = selectedTextPositionObject();
    if (!selected) return;
    const double size = selected->fontSize();
    // Example: 250 steps by trunc(2.5) = 2 to 252; 100.5 steps by 1 to trunc(101.5) = 101. The
    // result is always whole and capped at kMaxFontSize.
    selected->setFontSize(
        std::min(std::trunc(size + fontSizeStep(size)), TextPosition::kMaxFontSize));
}

void Collage::decreaseFontSize() {
    TextPosition* selected = selectedTextPositionObject();
    if (!selected) return;
    const double size = selected->fontSize();
    // Example: 150 steps down by 1 to 149 and 1000 by 10 to 990; the step comes from the size
    // before the change, and the result never falls below kMinFontSize.
    selected->setFontSize(
        std::max(std::trunc(size - fontSizeStep(size)), TextPosition::kMinFontSize));
}

void Collage::rotateTextClockWise() {
    if (TextPosition* selected = selectedTextPositionObject()) {
        // Clockwise lowers the rotation by one degree in radians, anticlockwise raises it; the
        // angle is not wrapped into any range.
        selected->setRotation(selected->rotation() - kOneDegree);
    }
}

void Collage::rotateTextAntiClockWise() {
    if (TextPosition* selected = selectedTextPositionObject()) {
        selected->setRotation(selected->rotation() + kOneDegree);
    }
}

void Collage::rotateTextTo0() {
    if (TextPosition* selected = selectedTextPositionObject()) selected->setRotation(0.0);
}

void Collage::sizeToFitSelected() {
    if (TextPosition* selected = selectedTextPositionObject()) {
        selected->sizeToFit(double(m_width), m_width, m_height);
    }
}

qint64 Collage::ptLiesInTextBoundary(const QPointF& pt, double width, double height) {
    // Searched from the last item down, so where items overlap the one drawn last, on top, is the
    // one hit; -1 when no item contains the point.
    for (qint64 i = qint64(m_textPositions.size()) - 1; i >= 0; --i) {
        if (m_textPositions[std::size_t(i)].liesInBoundary(pt, width, height, m_width, m_height)) {
            return i;
        }
    }
    return -1;
}

// ---- Mouse --------------------------------------------------------------------------------------

void Collage::mouseDownAtTextLayer(const QPointF& pt, double width, double height,
                                   Qt::KeyboardModifiers modifiers, int clickCount) {
    // Each press starts with no drag and no handle; the selected item's handles are tested before
    // any item's body.
    m_draggingText = false;
    m_handleBeingHeld = kNoHandle;
    if (TextPosition* selected = selectedTextPositionObject()) {
        m_handleBeingHeld = selected->getSelectedHandleByPt(pt, width, height, m_width, m_height);
        // A held handle shows the cursor for the item's rotation, and the press then ends without
        // touching the selection.
        if (m_handleBeingHeld != kNoHandle) pushCursor(cursorFor(selected->rotatedTowards()));
    }
    if (m_handleBeingHeld != kNoHandle) return;

    const qint64 hit = ptLiesInTextBoundary(pt, width, height);
    // A press on no item clears only the text selection, leaving any picture selection.
    if (hit == -1) {
        removeAllTextSelections();
    } else if (clickCount == 1) {
        // Ctrl-click on the selected item deselects it; any other single click selects the hit
        // item, drops the picture selection and shows the closed hand.
        if (hit == m_selectedTextPosition && modifiers.testFlag(Qt::ControlModifier)) {
            removeAllTextSelections();
        } else {
            removeAllTextSelections();
            removeAllPictureSelections();
            m_selectedTextPosition = hit;
            pushClosedHandCursor();
        }
    }
}

void Collage::mouseDraggedAtTextLayer(const QPointF&, double width, double height,
                                      Qt::KeyboardModifiers) {
    m_draggingText = true;
    // The guides of the last step are cleared each time; only a move through
    // constrainTextForNewCenter sets them again, so a resize shows none.
    m_constrainingText = false;
    m_constrainingTextX.clear();
    m_constrainingTextY.clear();
    TextPosition* selected = selectedTextPositionObject();
    if (!selected) return;

    if (m_handleBeingHeld != kNoHandle) {
        // Measured along the item's own (rotated) x axis; the centre stays, so both sides move.
        bool invertible = false;
        // The inverse maps window points into the item's unrotated frame, so the drag is measured
        // along the text's width even when rotated; a singular matrix leaves the width as it is.
        const QTransform toItem =
            selected->getTransformationMatrix(width, height).inverted(&invertible);
        if (!invertible) return;
        double dx = toItem.map(m_currentLocation).x() - toItem.map(m_previousLocation).x();
        // Dragging the left handle leftwards gives a negative dx that must widen the text, hence
        // the sign flip.
        if (m_handleBeingHeld == TextPosition::kLeftWidthHandle) dx = -dx;
        // The width is a fraction of the window width: a 40-pixel drag in an 800-pixel window adds
        // 0.05 before clamping.
        selected->setTextWidth(std::clamp(selected->textWidth() + dx / width,
                                          TextPosition::kMinTextWidth,
                                          TextPosition::kMaxTextWidth));
        return;
    }
    // The move in fractions of the window, the unit the centre is kept in: 10 pixels in a window
    // 500 wide is 0.02.
    const QPointF step((m_currentLocation.x() - m_previousLocation.x()) / width,
                       (m_currentLocation.y() - m_previousLocation.y()) / height);
    selected->setCenter(constrainTextForNewCenter(selected->center() + step));
}

void Collage::mouseUpAtTextLayer(const QPointF&, double, double, Qt::KeyboardModifiers) {
    m_draggingText = false;
    m_constrainingText = false;
    m_constrainingTextX.clear();
    m_constrainingTextY.clear();
    if (selectedTextPositionObject()) popCursor();
    m_handleBeingHeld = kNoHandle;
}

// Snaps a proposed centre, in canvas fractions, onto nearby guide lines and records the lines it
// matched in m_constrainingTextX and m_constrainingTextY for drawing; with no match on either axis
// the proposal comes back unchanged.
QPointF Collage::constrainTextForNewCenter(const QPointF& center) {
    m_constrainingText = false;
    m_constrainingTextX.clear();
    m_constrainingTextY.clear();
    const TextPosition* selected = selectedTextPositionObject();
    if (!selected) return center;

    // The guide lines: the canvas's middle, the other items' centres and, of the unrotated
    // ones, their left and right edges. Sets, so each line counts once, in ascending order.
    std::set<double> centreX{0.5};
    std::set<double> centreY{0.5};
    std::set<double> leftEdges;
    std::set<double> rightEdges;
    for (std::size_t i = 0; i < m_textPositions.size(); ++i) {
        if (qint64(i) == m_selectedTextPosition) continue;
        const TextPosition& other = m_textPositions[i];
        centreX.insert(other.center().x());
        centreY.insert(other.center().y());
        // Edges are taken only from unrotated items; a rotated one adds just its centre.
        if (other.rotation() == 0.0) {
            leftEdges.insert(other.center().x() - other.textWidth() / 2.0);
            rightEdges.insert(other.center().x() + other.textWidth() / 2.0);
        }
    }

    double x = kNoSnap;
    double y = kNoSnap;
    // A later match wins: centre lines, then left edges, then right edges.
    const auto snap = [&](const std::set<double>& lines, double proposed, double& result,
                          double shift, std::vector<double>& guides) {
        // Every line within kSnapDistance is recorded as a guide, and since the lines ascend, the
        // highest matching line of a set sets the result.
        for (double line : lines) {
            if (std::fabs(line - proposed) < kSnapDistance) {
                m_constrainingText = true;
                // shift turns a matched edge back into a centre. Example: half width 0.1 and
                // proposed centre 0.302 put the left edge at 0.202, within 0.005 of a left edge at
                // 0.2, so x becomes 0.3.
                result = line + shift;
                guides.push_back(line);
            }
        }
    };
    const double halfWidth = selected->textWidth() / 2.0;
    snap(centreX, center.x(), x, 0.0, m_constrainingTextX);
    // A rotated selected item snaps horizontally only by its centre.
    if (selected->rotation() == 0.0) {
        snap(leftEdges, center.x() - halfWidth, x, halfWidth, m_constrainingTextX);
        snap(rightEdges, center.x() + halfWidth, x, -halfWidth, m_constrainingTextX);
    }
    snap(centreY, center.y(), y, 0.0, m_constrainingTextY);

    if (!m_constrainingText) return center;
    // An axis with no match keeps its proposed coordinate while the other axis snaps.
    return QPointF(x == kNoSnap ? center.x() : x, y == kNoSnap ? center.y() : y);
}

// ---- Drawing ------------------------------------------------------------------------------------

void Collage::drawYourTextOnCurrentContext(QPainter& painter, double width, double height,
                                           bool actual) {
    if (m_textPositions.empty()) return;
    // Canvas units to device pixels, taken before any item's own transform, used to bring shadow
    // offsets and blur into device terms.
    const QTransform canvasToDevice = painter.combinedTransform();
    // The square root of the determinant's magnitude is the mean linear scale: a scale of 2 on
    // both axes has determinant 4 and gives 2.
    const double deviceScale = std::sqrt(std::fabs(canvasToDevice.determinant()));
    const double shadowUnit = width / kBoxShadowCanvasWidth * kBoxShadowUnit;

    for (std::size_t i = 0; i < m_textPositions.size(); ++i) {
        TextPosition& item = m_textPositions[i];
        painter.save();
        const QRectF rect = item.getBoundaryRect(width, m_width, m_height, actual);
        // Combined with the band's transform, so from here to restore the drawing is in the item's
        // own rotated frame.
        painter.setTransform(item.getTransformationMatrix(width, height), true);

        // The box, whose shadow is cast by the box as a whole; an invisible box casts none.
        const double margin = kBoxMargin * (rect.width() + rect.height());
        const QRectF box = rect.adjusted(-margin, -margin, margin, margin);
        QColor boxColor = item.textBackgroundColor();
        // Opacity is clamped to 0..1, and a box of alpha 0 is skipped entirely, shadow included.
        boxColor.setAlphaF(float(std::clamp(item.textBackgroundOpacity(), 0.0, 1.0)));
        if (boxColor.alpha() > 0) {
            const auto fillBox = [&](QPainter& p) { p.fillRect(box, boxColor); };
            if (item.drawShadows()) {
                const QPointF offset(item.xShadowOffsetScale() * shadowUnit,
                                     item.yShadowOffsetScale() * shadowUnit);
                // The offset becomes device pixels as the difference of two mapped points, which
                // drops the translation and keeps scale and flip; the blur radius is scaled to
                // device pixels likewise.
                ShadowPainter::drawWithShadow(
                    painter, box, canvasToDevice.map(offset) - canvasToDevice.map(QPointF()),
                    item.shadowRadiusBlurScale() * shadowUnit * deviceScale,
                    ShadowPainter::defaultShadowColor(), fillBox);
            } else {
                fillBox(painter);
            }
        }

        // Drawn after the box so the text lies over it.
        item.drawContent(painter, rect, width, m_width, m_height, actual, canvasToDevice);

        // Frames and handles appear only on screen, never in the actual rendering.
        if (!actual) {
            const QRectF frame = TextPosition::getDrawingBoundaryRectFromActualBoundaryRect(rect);
            painter.setPen(QPen(frameColor(), 1.0));
            painter.setBrush(Qt::NoBrush);
            if (qint64(i) == m_selectedTextPosition) {
                painter.drawRect(frame);
                // While the selected item is being moved rather than resized its handles are
                // hidden; during a resize they stay.
                const bool moving = m_draggingText && m_handleBeingHeld == kNoHandle;
                if (!moving) {
                    PicturePlacement::drawHandleAtPoint(painter,
                                                        QPointF(frame.right(), frame.center().y()));
                    PicturePlacement::drawHandleAtPoint(painter,
                                                        QPointF(frame.left(), frame.center().y()));
                }
            } else if (m_draggingText) {
                // While one item moves, the others show where they are.
                addDashToContext(painter);
                painter.drawRect(frame);
                removeDashFromContext(painter);
            }
        }
        painter.restore();
    }

    // Guides are drawn only on screen, during a drag whose last move snapped.
    if (actual || !m_draggingText || !m_constrainingText) return;
    painter.save();
    painter.setPen(QPen(QColor(Qt::yellow), kGuideWidth));
    for (double x : m_constrainingTextX) {
        // x is a canvas fraction; times width it is a canvas coordinate, and the line overhangs
        // the canvas at both ends.
        painter.drawLine(QPointF(x * width, -kGuideOverhang),
                         QPointF(x * width, height + kGuideOverhang));
    }
    for (double y : m_constrainingTextY) {
        painter.drawLine(QPointF(-kGuideOverhang, y * height),
                         QPointF(width + kGuideOverhang, y * height));
    }
    painter.restore();
}

}  // namespace quillon
