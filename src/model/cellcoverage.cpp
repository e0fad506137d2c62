#include "model/cellcoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillon {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The pixels whose centres lie from lo to hi, held within first..last (empty when first > last).
void centresWithin(double lo, double hi, int x, int count, int& first, int& last) {
    const double from = std::ceil(lo - 0.5);
    const double to = std::floor(hi - 0.5);
    first = int(std::clamp(from, double(x), double(x) + double(count)));
    last = int(std::clamp(to, double(x) - 1.0, double(x) + double(count) - 1.0));
}

// A box filter one pixel wide across an edge: a centre at distance d inside (negative outside).
uchar boxFilter(double d) { return uchar(std::lround(std::clamp(0.5 + d, 0.0, 1.0) * 255.0)); }

}  // namespace

CellCoverage CellCoverage::polygon(const QList<QPointF>& vertices, const std::vector<Edge>& edges) {
    CellCoverage coverage;
    const qsizetype n = vertices.size();
    if (n < 3) return coverage;
    double twiceArea = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = vertices[i];
        const QPointF& b = vertices[(i + 1) % n];
        if (!std::isfinite(a.x()) || !std::isfinite(a.y())) return coverage;
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    if (!(std::fabs(twiceArea) > 0.0) || !std::isfinite(twiceArea)) return coverage;
    // The inside lies left of every edge of a polygon of positive area, right of them otherwise.
    const double side = twiceArea > 0.0 ? 1.0 : -1.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = vertices[i];
        const QPointF& b = vertices[(i + 1) % n];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length = std::hypot(dx, dy);
        if (!(length > 0.0)) continue;
        const double nx = -dy / length * side;
        const double ny = dx / length * side;
        const bool covering =
            std::size_t(i) < edges.size() && edges[std::size_t(i)] == Edge::Covering;
        coverage.m_lines.push_back({nx, ny, nx * a.x() + ny * a.y(),
                                    covering ? -kCoveringReach : -0.5,
                                    covering ? -kCoveringReach : 0.5, covering});
    }
    return coverage;
}

CellCoverage CellCoverage::ellipse(const QRectF& box) {
    CellCoverage coverage;
    const QRectF normal = box.normalized();
    if (!(normal.width() > 0.0) || !(normal.height() > 0.0) || !std::isfinite(normal.width()) ||
        !std::isfinite(normal.height()) || !std::isfinite(normal.x()) ||
        !std::isfinite(normal.y())) {
        return coverage;
    }
    coverage.m_ellipse = true;
    coverage.m_cx = normal.center().x();
    coverage.m_cy = normal.center().y();
    coverage.m_rx = normal.width() / 2.0;
    coverage.m_ry = normal.height() / 2.0;
    return coverage;
}

void CellCoverage::coverRow(int y, int x, int count, uchar* coverage) const {
    if (count <= 0) return;
    std::memset(coverage, 0, std::size_t(count));
    const double yc = double(y) + 0.5;
    if (m_ellipse) {
        ellipseRow(yc, x, count, coverage);
    } else if (!m_lines.empty()) {
        polygonRow(yc, x, count, coverage);
    }
}

void CellCoverage::polygonInterval(double yc, bool whole, double& lo, double& hi) const {
    lo = -kInfinity;
    hi = kInfinity;
    for (const Line& line : m_lines) {
        // The distance is at least the threshold where nx * x >= bound.
        const double bound = (whole ? line.whole : line.from) + line.c - line.ny * yc;
        if (line.nx > 0.0) {
            lo = std::max(lo, bound / line.nx);
        } else if (line.nx < 0.0) {
            hi = std::min(hi, bound / line.nx);
        } else if (bound > 0.0) {
            lo = kInfinity;
            hi = -kInfinity;
            return;
        }
    }
}

void CellCoverage::polygonRow(double yc, int x, int count, uchar* coverage) const {
    // Nothing is covered where a centre lies beyond some edge's reach, everything where it lies
    // well within every edge; in between the distances decide.
    double lo = 0.0;
    double hi = 0.0;
    int first = 0;
    int last = 0;
    polygonInterval(yc, false, lo, hi);
    centresWithin(lo, hi, x, count, first, last);
    if (first > last) return;
    int wholeFirst = 0;
    int wholeLast = 0;
    polygonInterval(yc, true, lo, hi);
    centresWithin(lo, hi, x, count, wholeFirst, wholeLast);
    for (int px = first; px <= last; ++px) {
        if (px >= wholeFirst && px <= wholeLast) {
            std::memset(coverage + (px - x), 255, std::size_t(wholeLast - px + 1));
            px = wholeLast;
            continue;
        }
        const double xc = double(px) + 0.5;
        uchar least = 255;
        for (const Line& line : m_lines) {
            const double distance = line.nx * xc + line.ny * yc - line.c;
            const uchar edge =
                line.covering ? (distance >= line.whole ? 255 : 0) : boxFilter(distance);
            least = std::min(least, edge);
        }
        coverage[px - x] = least;
    }
}

void CellCoverage::ellipseRow(double yc, int x, int count, uchar* coverage) const {
    // Pixels beyond the ellipse grown by a pixel are not covered and pixels within the one shrunk
    // by a pixel are covered wholly; in between the distance decides, taken as the ellipse's
    // equation over its gradient (exact for circles).
    const double dy = yc - m_cy;
    const double outerY = m_ry + 1.0;
    if (std::fabs(dy) >= outerY) return;
    const double outerHalf = (m_rx + 1.0) * std::sqrt(1.0 - (dy / outerY) * (dy / outerY));
    double innerHalf = -1.0;
    const double innerY = m_ry - 1.0;
    if (m_rx > 1.0 && innerY > 0.0 && std::fabs(dy) < innerY) {
        innerHalf = (m_rx - 1.0) * std::sqrt(1.0 - (dy / innerY) * (dy / innerY));
    }
    int first = 0;
    int last = 0;
    centresWithin(m_cx - outerHalf, m_cx + outerHalf, x, count, first, last);
    const double w = dy / m_ry;
    for (int px = first; px <= last; ++px) {
        const double xc = double(px) + 0.5;
        if (std::fabs(xc - m_cx) <= innerHalf) {
            coverage[px - x] = 255;
            continue;
        }
        const double u = (xc - m_cx) / m_rx;
        const double f = std::sqrt(u * u + w * w);
        if (!(f > 0.0)) {
            coverage[px - x] = 255;
            continue;
        }
        const double gu = u / m_rx;
        const double gw = w / m_ry;
        const double gradient = std::sqrt(gu * gu + gw * gw) / f;
        coverage[px - x] = boxFilter((1.0 - f) / gradient);
    }
}

}  // namespace quillon
