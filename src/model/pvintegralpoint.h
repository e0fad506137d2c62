#pragma once

#include <QtGlobal>

namespace quillon {

// A point on a lattice of whole cells or pixels, where a QPoint's int would be too narrow for
// the sizes the engines work with.
class PVIntegralPoint {
public:
    constexpr PVIntegralPoint() = default;
    constexpr PVIntegralPoint(qint64 x, qint64 y) : m_x(x), m_y(y) {}

    constexpr qint64 x() const { return m_x; }
    constexpr qint64 y() const { return m_y; }
    constexpr void setX(qint64 x) { m_x = x; }
    constexpr void setY(qint64 y) { m_y = y; }

    friend constexpr bool operator==(const PVIntegralPoint&, const PVIntegralPoint&) = default;

private:
    qint64 m_x = 0;
    qint64 m_y = 0;
};

}  // namespace quillon
