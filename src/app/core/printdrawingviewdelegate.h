#pragma once

#include <QRectF>

class QPainter;

namespace quillon {

// What the print view (PrintDrawingView) asks of its owner: the collage at full quality.
class PrintDrawingViewDelegate {
public:
    virtual ~PrintDrawingViewDelegate() = default;

    virtual void drawOnCurrentContextForPrintingInBounds(QPainter& painter,
                                                         const QRectF& bounds) = 0;
};

}  // namespace quillon
