#pragma once

#include <QPointF>
#include <QWidget>

namespace quillon {

class PVZoomViewDelegate;

// The overview of the main picture with the canvas's visible part framed; drawing and mouse
// input go to its delegate.
class PVZoomView : public QWidget {
    Q_OBJECT
public:
    explicit PVZoomView(QWidget* parent = nullptr);
    void setDelegate(PVZoomViewDelegate* delegate);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A drag whose release will not come here (a modal window blocks this one, the window
    // stopped being active, the view was hidden) ends where the mouse last was.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endDrag();

    PVZoomViewDelegate* m_delegate = nullptr;
    bool m_tracking = false;
    QPointF m_lastPosition;
};

}  // namespace quillon
