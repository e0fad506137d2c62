/*
 * Binds the canvas zoom widgets, which are found by object name in the window, to the controller.
 * The user's moves on the slider, the field and the scroll bars go to the controller as zoom and
 * visible-centre requests. The controller's zoomChanged comes back to showZoom, which sets every
 * widget with its signals blocked, so the echo is not sent out again as a new request. The
 * controller works in fractions of the collage with y rising upward, while the scroll bars count
 * kScrollerRange steps down from the top.
 */
#include "app/ui/canvaszoomcontrols.h"

#include "app/core/collagecreatorcontroller.h"
#include "app/ui/pvzoomview.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The slider moves in hundredths of the zoom.
constexpr double kSliderSteps = 100.0;

// Searches all of the window's descendants for a widget with this name and type, and gives null
// when there is none. The slider, field and scroll bars are used without a check, so the window
// must have them. The fit button and the zoom view are checked before use.
template <class T>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

CanvasZoomControls::CanvasZoomControls(CollageCreatorController& controller, QWidget& window,
                                       QFrame& zoomViewContainer)
    : QObject(&window),
      m_controller(controller),
      m_zoomViewContainer(zoomViewContainer),
      m_zoomView(child<PVZoomView>(window, "zoomView")),
      m_slider(child<QSlider>(window, "zoomSlider")),
      m_field(child<QDoubleSpinBox>(window, "zoomField")),
      m_xScroller(child<QScrollBar>(window, "visibleCenterXScroller")),
      m_yScroller(child<QScrollBar>(window, "visibleCenterYScroller")) {
    // Slider value = zoom × 100. A page step of 50 moves half a unit of zoom.
    m_slider->setRange(int(CollageCreatorController::kMinZoom * kSliderSteps),
                       int(CollageCreatorController::kMaxZoom * kSliderSteps));
    m_slider->setPageStep(int(kSliderSteps / 2));
    m_field->setRange(CollageCreatorController::kMinZoom, CollageCreatorController::kMaxZoom);
    m_field->setSingleStep(0.25);
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_controller.zoomView(double(value) / kSliderSteps); });
    connect(m_field, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { m_controller.zoomView(value); });
    if (auto* fit = child<QToolButton>(window, "fitZoomButton")) {
        connect(fit, &QToolButton::clicked, &m_controller, &CollageCreatorController::resetZoom);
    }

    // The scroll bars' value is where the visible part begins (left, top), their page its size.
    for (QScrollBar* scroller : {m_xScroller, m_yScroller}) {
        // An arrow click moves the view by 1% of the collage: 100 of the 10000 steps.
        scroller->setSingleStep(kScrollerRange / 100);
    }
    connect(m_xScroller, &QScrollBar::valueChanged, this, [this](int value) {
        const double part = m_controller.displayZoomPartRect().width();
        // The bar's value is the left edge of the visible part. Adding half its width gives the
        // centre: value 2500 with width 0.5 gives 0.25 + 0.25 = 0.5.
        m_controller.moveVisibleCenterX(double(value) / kScrollerRange + part * 0.5);
    });
    connect(m_yScroller, &QScrollBar::valueChanged, this, [this](int value) {
        const double part = m_controller.displayZoomPartRect().height();
        // The bar counts from the top, but the controller's y counts from the bottom. Value 0 with
        // a visible height of 0.4 gives 1 − 0 − 0.2 = 0.8.
        m_controller.moveVisibleCenterY(1.0 - double(value) / kScrollerRange - part * 0.5);
    });

    // The overview's close button sits in its upper right corner.
    auto* close = new QToolButton(&m_zoomViewContainer);
    close->setObjectName(QStringLiteral("closeZoomViewButton"));
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(tr("Close the overview and fit the mosaic in the window"));
    close->setAutoRaise(true);
    close->setFixedSize(18, 18);
    // The button is placed once, from the container's width at this moment. It keeps this position
    // unless the container is resized elsewhere.
    close->move(m_zoomViewContainer.width() - close->width() - 2, 2);
    close->raise();
    connect(close, &QToolButton::clicked, &m_controller, &CollageCreatorController::closeZoomView);

    connect(&m_controller, &CollageCreatorController::zoomChanged, this,
            &CanvasZoomControls::showZoom);
    // The zoom view's cursor follows the controller only when the window has a zoom view.
    if (m_zoomView) {
        connect(&m_controller, &CollageCreatorController::zoomViewCursorChanged, m_zoomView,
                [this](Qt::CursorShape shape) { m_zoomView->setCursor(shape); });
    }
    // Fills the widgets once before the controller's first signal arrives.
    showZoom();
}

void CanvasZoomControls::showZoom() {
    const double zoom = m_controller.zoom();
    const bool zoomed = m_controller.zoomViewContainerShown();
    {
        // The blockers keep these setValue calls from sending zoomView back to the controller,
        // which would round the zoom to the slider's hundredths.
        const QSignalBlocker sliderBlocker(m_slider);
        const QSignalBlocker fieldBlocker(m_field);
        m_slider->setValue(int(std::lround(zoom * kSliderSteps)));
        m_field->setValue(zoom);
    }
    m_zoomViewContainer.setVisible(zoomed);
    if (zoomed) m_zoomViewContainer.raise();

    const QRectF part = m_controller.displayZoomPartRect();
    const QPointF centre = m_controller.visibleCenter();
    const auto place = [&](QScrollBar* scroller, double size, double start) {
        // Page = visible fraction × 10000, clamped to 1..10000. A width of 0.25 gives page 2500
        // and range 0..7500. A page that covers the whole collage hides the bar.
        const int page = std::clamp(int(std::lround(size * kScrollerRange)), 1, kScrollerRange);
        const QSignalBlocker blocker(scroller);
        scroller->setPageStep(page);
        scroller->setRange(0, kScrollerRange - page);
        scroller->setValue(int(std::lround(start * kScrollerRange)));
        scroller->setVisible(zoomed && page < kScrollerRange);
    };
    place(m_xScroller, part.width(), centre.x() - part.width() * 0.5);
    // The start is flipped the same way as in the y scroll bar's handler, so the two stay inverse.
    place(m_yScroller, part.height(), 1.0 - centre.y() - part.height() * 0.5);
}

}  // namespace quillon
