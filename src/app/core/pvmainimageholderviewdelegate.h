#pragma once

#include <QRectF>

class QPainter;

namespace quillon {

// What the main-picture view (PVMainImageHolderView) asks of its owner.
class PVMainImageHolderViewDelegate {
public:
    virtual ~PVMainImageHolderViewDelegate() = default;

    virtual void drawMainImageHolderViewOnCurrentContextInBounds(QPainter& painter,
                                                                 const QRectF& bounds) = 0;
};

}  // namespace quillon
