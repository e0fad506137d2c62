#pragma once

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

private:
    PVZoomViewDelegate* m_delegate = nullptr;
    bool m_tracking = false;
};

}  // namespace quillon
