#include "mosaic/celloutline.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The least whole number not below value, held within lo..hi.
qint64 ceilingWithin(double value, qint64 lo, qint64 hi) {
    if (!(value > double(lo))) return lo;
    if (!(value < double(hi))) return hi;
    return qint64(std::ceil(value));
}

}  // namespace

bool CellOutline::contains(double x, double y) const {
    if (m_oval) {
        const double rx = m_box.width() / 2.0;
        const double ry = m_box.height() / 2.0;
        if (!(rx > 0.0) || !(ry > 0.0)) return false;
        const double dx = (x - m_box.center().x()) / rx;
        const double dy = (y - m_box.center().y()) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
    bool inside = false;
    const qsizetype n = m_vertices.size();
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& a = m_vertices[i];
        const QPointF& b = m_vertices[j];
        if (crosses(a, b, y) && x < crossingX(a, b, y)) inside = !inside;
    }
    return inside;
}

void CellOutline::rowRuns(qint64 y, qint64 first, qint64 last, std::vector<Run>& runs) const {
    runs.clear();
    if (first > last) return;
    if (m_oval) {
        ovalRuns(double(y), first, last, runs);
    } else {
        polygonRuns(double(y), first, last, runs);
    }
}

void CellOutline::polygonRuns(double y, qint64 first, qint64 last, std::vector<Run>& runs) const {
    QVarLengthArray<double, 16> crossings;
    const qsizetype n = m_vertices.size();
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& a = m_vertices[i];
        const QPointF& b = m_vertices[j];
        if (!crosses(a, b, y)) continue;
        const double x = crossingX(a, b, y);
        // No x is below a crossing without a value: the point test never counts it.
        if (!std::isnan(x)) crossings.append(x);
    }
    std::sort(crossings.begin(), crossings.end());
    // Every x from crossings[k - 1] up to (not including) crossings[k] lies below the same
    // count - k crossings, and the point test holds where that number is odd. For whole x,
    // x >= c means x >= ceil(c), and x < c means x <= ceil(c) - 1.
    const qsizetype count = crossings.size();
    for (qsizetype k = 0; k <= count; ++k) {
        if ((count - k) % 2 == 0) continue;
        const qint64 from = k == 0 ? first : ceilingWithin(crossings[k - 1], first, last + 1);
        const qint64 to = k == count ? last : ceilingWithin(crossings[k], first, last + 1) - 1;
        if (from <= to) runs.push_back({from, to});
    }
}

void CellOutline::ovalRuns(double y, qint64 first, qint64 last, std::vector<Run>& runs) const {
    const double cx = m_box.center().x();
    if (!std::isfinite(cx)) return;
    const auto inside = [&](qint64 x) { return contains(double(x), y); };
    // Along a row the test's sum only falls towards the centre and rises away from it (each step
    // of its arithmetic keeps the order), so the points form one run around the centre. Its
    // smallest value within first..last is at one of the two whole x next to the centre.
    const double below = std::clamp(std::floor(cx), double(first), double(last));
    const qint64 left = qint64(below);
    const qint64 right = std::min(left + 1, last);
    qint64 seed;
    if (inside(left)) {
        seed = left;
    } else if (inside(right)) {
        seed = right;
    } else {
        return;
    }
    // The ends estimated from the ellipse, then settled by the point test itself.
    const double rx = m_box.width() / 2.0;
    const double ry = m_box.height() / 2.0;
    const double dy = (y - m_box.center().y()) / ry;
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    qint64 from = std::clamp(ceilingWithin(cx - half, first, last), first, seed);
    if (inside(from)) {
        while (from > first && inside(from - 1)) --from;
    } else {
        while (!inside(from)) ++from;
    }
    qint64 to = std::clamp(ceilingWithin(cx + half, first, last + 1) - 1, seed, last);
    if (inside(to)) {
        while (to < last && inside(to + 1)) ++to;
    } else {
        while (!inside(to)) --to;
    }
    runs.push_back({from, to});
}

}  // namespace quillon
