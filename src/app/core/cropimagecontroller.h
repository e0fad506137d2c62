#pragma once

#include "app/core/cropimagecontrollerdelegate.h"
#include "app/core/cropviewdrawingdelegate.h"
#include "base/result.h"
#include "model/panzoompos.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <Qt>

#include <optional>
#include <vector>

namespace quillon {

// The crop sheet without its widgets: it shows a whole picture fitted into the sheet's drawing
// view, dims everything outside the crop outline, and lets the user move the crop frame or drag
// any of its four edges. Crop answers the delegate with the frame as a crop window and a
// width-to-height ratio.
//
// The sheet's widgets follow the signals: sheetBegan / sheetEnded show and hide the window,
// needsDisplay repaints the view, cursorChanged sets the view's cursor and displayWtoHChanged the
// ratio label. The controller is the drawing view's delegate.
//
// Picture-drawing coordinates: the view's coordinates with the origin at its lower left, y
// growing upwards, shifted by myorigin so that the drawn picture fills drawInRect = (0, 0,
// drawn width, drawn height). The frame lives there.
class CropImageController : public QObject, public CropViewDrawingDelegate {
    Q_OBJECT
public:
    // What a drag moves.
    enum Handle {
        kNoHandle = 0,
        kLeftEdge = 1,
        kRightEdge = 2,
        kTopEdge = 3,
        kBottomEdge = 4,
        kWholeFrame = 5
    };

    // Margin between the view's edge and the fitted picture.
    static constexpr double kViewInset = 3.0;
    // A drag that would make the frame this small or smaller in either direction is ignored
    // (unless the frame opened smaller still: see isAValidFrameRect).
    static constexpr double kMinimumFrameSide = 20.0;

    explicit CropImageController(QObject* parent = nullptr);

    // Who receives the answers; not owned. Reset it before the delegate goes away.
    void setDelegate(CropImageControllerDelegate* delegate) { m_delegate = delegate; }
    CropImageControllerDelegate* delegate() const { return m_delegate; }

    // Opens the sheet on image. wtoh: the width-to-height ratio the frame starts with (and keeps
    // when constrainWToHRatio), or none for the picture's own; panZoom: the crop window to start
    // from, or none for the centred fill of the ratio; shape: the outline code of the crop mask
    // (-1 plain rectangle, 0 oval, 2 diamond, 3 and 4 the two hexagons); identifyingData: handed
    // back unchanged with the answer.
    //
    // A null image does nothing. A ratio that is not a finite positive number, or one that leaves
    // no frame with an area on the picture, is refused with a message and the sheet stays as it
    // was. A crop window that is not finite or selects nothing is ignored (the centred fill
    // stands in). A locked ratio without a ratio and an unknown shape code are the caller's
    // mistakes: ProgrammerError, nothing changed.
    Result<void> crop(const QImage& image, std::optional<double> wtoh,
                      std::optional<PanZoomPos> panZoom, bool constrainWToHRatio, int shape,
                      const QVariantMap& identifyingData = {});

    // ---- The sheet's buttons (nothing happens while the sheet is closed) ----------------------
    // Closes the sheet, then answers cropSelectedTo with cropResult() and the identifying data.
    void crop();
    // Closes the sheet, then answers removeCropFromSelected.
    void deleteCrop();
    // Closes the sheet; no answer.
    void cancel();

    bool isSheetOpen() const { return m_open; }
    // Remove Crop is offered only for a plain rectangle whose ratio is free.
    bool removeCropButtonVisible() const { return m_shape == -1 && !m_constrainWtoHRatio; }
    // "Width/Height: 1.50" for a free ratio; empty when the ratio is locked or nothing is open.
    QString displayWtoH() const;
    // The ratio a Shift drag keeps: the locked ratio, else the frame's own.
    double woh() const;
    // What Crop answers for the current frame.
    CropResult cropResult() const;

    // ---- State, for the widgets and for tests -------------------------------------------------
    const QImage& image() const { return m_image; }
    std::optional<double> wtoh() const { return m_wtoh; }
    bool constrainWtoHRatio() const { return m_constrainWtoHRatio; }
    int shape() const { return m_shape; }
    const QVariantMap& identifyingDataDict() const { return m_identifyingDataDict; }
    int handle() const { return m_handle; }
    QPointF myorigin() const { return m_myorigin; }
    QRectF drawInRect() const { return m_drawInRect; }
    QRectF myframe() const { return m_myframe; }
    // Whether drawInRect and myframe are laid out in a view (rather than in picture units, as
    // they are between opening and the first view with room for the picture).
    bool isLaidOutInView() const { return m_laidOutInView; }
    // The cursor the view shows: the one a drag holds, else the hover cursor.
    Qt::CursorShape cursorShape() const;
    // Number of cursors pushed by the current drag (0 or 1).
    int pushedCursorCount() const { return int(m_pushedCursors.size()); }

    // Whether r may become the frame: its corners lie on the drawn picture, and it is more than
    // kMinimumFrameSide in both directions (or, in a direction where the frame the sheet opened
    // with was already that small, no smaller than that).
    bool isAValidFrameRect(const QRectF& r) const;

    // ---- CropViewDrawingDelegate ---------------------------------------------------------------
    void drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) override;
    void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;

signals:
    void sheetBegan();
    void sheetEnded();
    void needsDisplay();
    void cursorChanged(Qt::CursorShape shape);
    void displayWtoHChanged(const QString& text);

private:
    // Fits the picture into bounds when their size changed since the last layout, carrying the
    // frame and the drag positions over. A view with no room keeps the layout it had.
    void layOut(const QRectF& bounds);
    // Lays out and says whether mouse input can be taken: a picture is open in a laid-out view.
    bool readyForMouse(const QRectF& bounds);
    QPointF getPointFrom(const QRectF& bounds, const ViewMouseEvent& event) const;
    // Which handle a point is over (kNoHandle for none), by the zones of the hit test.
    int zoneAt(QPointF p) const;
    void setFrame(const QRectF& frame);
    void endSheet();
    // Ends a drag whose release never came: pops its cursor.
    void endGesture();
    void pushCursor(Qt::CursorShape shape);
    void popCursor();
    void setHoverCursor(Qt::CursorShape shape);
    void announceCursor(Qt::CursorShape before);
    void announceDisplayWtoH();
    // The picture scaled once to the size it is drawn at on this painter's device.
    const QImage& shownImage(QPainter& painter);

    CropImageControllerDelegate* m_delegate = nullptr;
    bool m_open = false;
    bool m_constrainWtoHRatio = false;
    QImage m_image;
    std::optional<double> m_wtoh;
    int m_shape = -1;
    QVariantMap m_identifyingDataDict;
    int m_handle = kNoHandle;
    QPointF m_myorigin;
    QPointF m_initialLocation;
    QPointF m_currentLocation;
    QPointF m_previousLocation;
    QRectF m_drawInRect;
    QRectF m_myframe;

    bool m_laidOutInView = false;
    QSizeF m_layoutSize;
    // The frame the sheet opened with, as fractions of the drawn picture.
    QSizeF m_openingFrameFraction;
    QImage m_shownImage;
    std::vector<Qt::CursorShape> m_pushedCursors;
    Qt::CursorShape m_hoverCursor = Qt::ArrowCursor;
    QString m_announcedDisplayWtoH;
};

}  // namespace quillon
