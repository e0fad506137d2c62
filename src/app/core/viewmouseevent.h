#pragma once

#include <QPointF>
#include <Qt>

namespace quillon {

// A mouse event as a drawing view hands it to its delegate: where the pointer is, in the view's
// own widget coordinates (origin at the top left, y growing downwards, as Qt delivers them), and
// which modifier keys are held. The delegate turns the position into its drawing coordinates
// with the view's bounds, which come with every call.
struct ViewMouseEvent {
    QPointF position;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

}  // namespace quillon
