#pragma once

#include "base/result.h"

#include <QRectF>
#include <QSizeF>

class QPagedPaintDevice;

namespace quillon {

class PrintDrawingViewDelegate;

// The rectangle where a view of viewSize is printed in a printable area: as large as the area
// allows, in the view's proportions, centred. Empty for an empty view or area.
[[nodiscard]] QRectF fitOnPage(QSizeF viewSize, const QRectF& printableArea);

// Prints a view of viewSize, drawn by its delegate, on one page of device (a printer or a PDF
// file), fitted on the page's printable area in the page's own orientation. An error when the
// device takes no painting (a printer that cannot be reached, a file that cannot be written).
[[nodiscard]] Status runPrintOperation(QPagedPaintDevice& device, QSizeF viewSize,
                                       PrintDrawingViewDelegate& delegate);

}  // namespace quillon
