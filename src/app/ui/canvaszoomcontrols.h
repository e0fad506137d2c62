#pragma once

#include <QObject>

class QDoubleSpinBox;
class QFrame;
class QScrollBar;
class QSlider;
class QToolButton;
class QWidget;

namespace quillon {

class CollageCreatorController;
class PVZoomView;

// The zoom controls of a project window's canvas, over the widgets its interface file names:
// the zoom slider and field under the canvas (zoomView), the fit button (resetZoom), the scroll
// bars beside the canvas that move the visible part while zoomed (moveVisibleCenterX and Y),
// and the overview (zoomViewContainer with the zoomView) with its close button (closeZoomView).
// They show what the controller reports and send it what the user does.
class CanvasZoomControls : public QObject {
    Q_OBJECT
public:
    // Scroll bar steps for the whole collage.
    static constexpr int kScrollerRange = 10000;

    CanvasZoomControls(CollageCreatorController& controller, QWidget& window,
                       QFrame& zoomViewContainer);

private:
    void showZoom();

    CollageCreatorController& m_controller;
    QFrame& m_zoomViewContainer;
    PVZoomView* m_zoomView = nullptr;
    QSlider* m_slider = nullptr;
    QDoubleSpinBox* m_field = nullptr;
    QScrollBar* m_xScroller = nullptr;
    QScrollBar* m_yScroller = nullptr;
};

}  // namespace quillon
