#pragma once

#include <QSizeF>

namespace quillon {

// The crop window of a picture: which part of it fills a target rectangle. Centre and width are
// fractions of the picture, so the window holds whatever size the picture is drawn at. Its
// height is not stored: it follows from l and the target's aspect (see getLinYDir).
class PanZoomPos {
public:
    PanZoomPos() = default;
    PanZoomPos(double cx, double cy, double l) : m_cx(cx), m_cy(cy), m_l(l) {}

    // Horizontal centre, 0 = left edge, 1 = right edge.
    double cx() const { return m_cx; }
    void setCx(double cx) { m_cx = cx; }
    // Vertical centre, 0 = bottom edge, 1 = top edge (drawing coordinates grow upwards).
    double cy() const { return m_cy; }
    void setCy(double cy) { m_cy = cy; }
    // Window width as a fraction of the picture width. A negative value means "not sized yet":
    // the placement code replaces it on first use.
    double l() const { return m_l; }
    void setL(double l) { m_l = l; }

    // The largest centred window of the target's shape: l = 1 when the target is relatively
    // wider than the picture (or equal), else the ratio of the two aspects.
    static PanZoomPos getInitial(const QSizeF& pictureSize, double rectWidth, double rectHeight);

    // Window height as a fraction of the picture height for a target of the given size.
    double getLinYDir(const QSizeF& pictureSize, double rectWidth, double rectHeight) const;
    // True when the window reaches outside the picture by more than a rounding error.
    bool isOverflowing(const QSizeF& pictureSize, double rectWidth, double rectHeight) const;
    // Sizes an unsized window as getInitial would; then, when the window overflows, moves the
    // centre coordinate of the limiting direction a twenty-first of the way towards 0.5 and
    // shrinks l to the largest window of the target's shape around that centre. Returns whether
    // the window overflowed.
    bool fixToNotOverflow(const QSizeF& pictureSize, double rectWidth, double rectHeight);
    // Moves the window against a drag of (xTrans, yTrans) target pixels, keeping it inside the
    // picture (a window larger than the picture in a direction is centred in it).
    void translate(const QSizeF& pictureSize, double rectWidth, double rectHeight, double xTrans,
                   double yTrans);

    bool operator==(const PanZoomPos&) const = default;

private:
    double m_cx = 0.0;
    double m_cy = 0.0;
    double m_l = 0.0;
};

}  // namespace quillon
