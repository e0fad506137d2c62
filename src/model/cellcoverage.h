#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <vector>

namespace quillon {

// How much of each pixel of a device a cell's outline covers, row by row: what cuts a tile out of
// its rectangle pixel by pixel. Device coordinates: pixel (x, y) spans x..x + 1 and y..y + 1, and
// its centre is (x + 0.5, y + 0.5).
//
// A smooth edge gives a pixel the coverage of a box filter one pixel wide across the outline (from
// the distance of its centre to the edge), as anti-aliased drawing does. Where two smooth edges
// of neighbouring tiles meet, each would let the background through part of their pixels: a
// seam. So the edge of the tile drawn first that a later tile's smooth edge will lie on is a
// covering edge: it covers wholly every pixel whose centre lies within kCoveringReach outside it.
// The later tile's smooth edge then blends the two pictures, and no background shows, even where
// three or four cells meet or their vertices differ by rounding.
class CellCoverage {
public:
    enum class Edge { Smooth, Covering };

    // How far outside a covering edge pixel centres are still covered wholly, in device pixels.
    // A pixel that a later smooth edge leaves partly open lies within half a pixel of that edge,
    // and within one pixel of both edges where three cells meet: this reaches past both, with
    // room for rounding. Tiles must have picture there (MaskedTileCanvas extends them).
    static constexpr double kCoveringReach = 1.25;

    // A convex polygon through vertices, in either direction. edges[i] says what the edge from
    // vertex i to vertex i + 1 (the last to the first) is; edges it does not name are smooth.
    // Fewer than three vertices, a polygon without area or a vertex without a finite value cover
    // nothing.
    static CellCoverage polygon(const QList<QPointF>& vertices,
                                const std::vector<Edge>& edges = {});
    // The ellipse inscribed in box, with a smooth edge. An empty box covers nothing.
    static CellCoverage ellipse(const QRectF& box);

    // The coverage of the count pixels from (x, y) rightwards: 0 for none, 255 for all.
    void coverRow(int y, int x, int count, uchar* coverage) const;

private:
    // Signed distance nx * x + ny * y - c of a point to an edge's line, positive inside, and
    // the distances from which the edge covers a pixel in part and wholly.
    struct Line {
        double nx;
        double ny;
        double c;
        double from;
        double whole;
        bool covering;
    };

    CellCoverage() = default;
    // The centres' x from lo to hi on the row of centre height yc at which the distance to every
    // line is at least its threshold (whole, or from); lo > hi when there are none.
    void polygonInterval(double yc, bool whole, double& lo, double& hi) const;
    void polygonRow(double yc, int x, int count, uchar* coverage) const;
    void ellipseRow(double yc, int x, int count, uchar* coverage) const;

    std::vector<Line> m_lines;
    bool m_ellipse = false;
    double m_cx = 0.0;
    double m_cy = 0.0;
    double m_rx = 0.0;
    double m_ry = 0.0;
};

}  // namespace quillon
