#pragma once

#include <QWidget>

namespace quillon {

class OnSreenDrawingViewDelegate;

// The canvas. It draws nothing itself: painting, mouse input, resizing and drops go to its
// delegate (the window's controller), which it does not own.
class OnScreenDrawingView : public QWidget {
    Q_OBJECT
public:
    explicit OnScreenDrawingView(QWidget* parent = nullptr);

    void setDelegate(OnSreenDrawingViewDelegate* delegate);
    OnSreenDrawingViewDelegate* delegate() const { return m_delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    OnSreenDrawingViewDelegate* m_delegate = nullptr;
    bool m_tracking = false;
};

}  // namespace quillon
