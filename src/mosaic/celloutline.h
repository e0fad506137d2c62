#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace quillon {

// The shape of a cell as a point test for the samplers: the polygon through the vertices
// (even-odd), or the oval in the given box.
class CellOutline {
public:
    // A run of whole x, first..last, on one row.
    struct Run {
        qint64 first;
        qint64 last;
    };

    CellOutline() = default;
    CellOutline(QList<QPointF> vertices, bool oval, const QRectF& box)
        : m_vertices(std::move(vertices)), m_oval(oval), m_box(box) {}

    bool contains(double x, double y) const;

    // The whole x in first..last for which contains(x, y) holds, as runs from left to right
    // (replacing what runs held): exactly the points of the point test, found from where the
    // outline crosses the row rather than point by point.
    void rowRuns(qint64 y, qint64 first, qint64 last, std::vector<Run>& runs) const;

private:
    // Where the edge from a to b crosses the height y. The point test and the runs share it, so
    // that both round alike.
    static double crossingX(const QPointF& a, const QPointF& b, double y) {
        return (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x();
    }
    static bool crosses(const QPointF& a, const QPointF& b, double y) {
        return (a.y() > y) != (b.y() > y);
    }

    void polygonRuns(double y, qint64 first, qint64 last, std::vector<Run>& runs) const;
    void ovalRuns(double y, qint64 first, qint64 last, std::vector<Run>& runs) const;

    QList<QPointF> m_vertices;
    bool m_oval = false;
    QRectF m_box;
};

}  // namespace quillon
