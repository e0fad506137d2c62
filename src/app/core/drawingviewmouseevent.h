#pragma once

#include <QPointF>
#include <Qt>

namespace quillon {

// A mouse event as the drawing views forward it to their delegates: where it happened in the
// view's own coordinates (origin at the top left, y growing downwards, as the widget reports
// it), the modifier keys held, and which press of a multiple click it is (1 for a single press).
struct DrawingViewMouseEvent {
    QPointF location;
    Qt::KeyboardModifiers modifiers;
    int clickCount = 1;
};

}  // namespace quillon
