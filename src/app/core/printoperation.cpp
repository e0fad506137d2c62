/*
 * Fits a view on one printed page and has its delegate draw it there. The painter is scaled so
 * that the delegate draws in the view's own coordinates. Every failure of the device becomes the
 * same print error.
 */
#include "app/core/printoperation.h"

#include "app/core/printdrawingviewdelegate.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PrintOperation", text); }

Error printError() {
    return Error{tr("The mosaic could not be printed"),
                 tr("The printer did not take the page. Check the printer, or the file and "
                    "folder printed to, and print again.")};
}

}  // namespace

QRectF fitOnPage(QSizeF viewSize, const QRectF& printableArea) {
    if (viewSize.isEmpty() || printableArea.isEmpty()) return {};
    const double scale = std::min(printableArea.width() / viewSize.width(),
                                  printableArea.height() / viewSize.height());
    const QSizeF fitted = viewSize * scale;
    // A 400 by 300 view in a 1000 by 1000 area scales by min(2.5, 3.33) = 2.5 to 1000 by 750,
    // placed at (0, 125).
    return QRectF(printableArea.center() - QPointF(fitted.width(), fitted.height()) / 2.0, fitted);
}

Status runPrintOperation(QPagedPaintDevice& device, QSizeF viewSize,
                         PrintDrawingViewDelegate& delegate) {
    // The painter's origin is the printable area's corner, in device pixels.
    const QRect paintRect = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // The area starts at 0,0 because the painter's origin is already the printable area's corner.
    const QRectF target = fitOnPage(viewSize, QRectF(QPointF(0.0, 0.0), paintRect.size()));
    if (target.isEmpty()) return printError();
    QPainter painter;
    if (!painter.begin(&device)) return printError();
    painter.translate(target.topLeft());
    painter.scale(target.width() / viewSize.width(), target.height() / viewSize.height());
    delegate.drawOnCurrentContextForPrintingInBounds(painter, QRectF(QPointF(0.0, 0.0), viewSize));
    if (!painter.end()) return printError();
    return {};
}

}  // namespace quillon
