#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <utility>

namespace quillon {

// The shape of a cell as a point test for the samplers: the polygon through the vertices
// (even-odd), or the oval in the given box.
class CellOutline {
public:
    CellOutline() = default;
    CellOutline(QList<QPointF> vertices, bool oval, const QRectF& box)
        : m_vertices(std::move(vertices)), m_oval(oval), m_box(box) {}

    bool contains(double x, double y) const {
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
            if ((a.y() > y) != (b.y() > y) &&
                x < (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x()) {
                inside = !inside;
            }
        }
        return inside;
    }

private:
    QList<QPointF> m_vertices;
    bool m_oval = false;
    QRectF m_box;
};

}  // namespace quillon
