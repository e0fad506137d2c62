#pragma once

#include <QByteArray>
#include <QTimer>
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
    // The origin of the only library whose pictures the canvas takes: its own window's.
    void setLibraryDragOrigin(const QByteArray& origin) { m_libraryDragOrigin = origin; }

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
    // A run of resizes with no pause of kLiveResizePauseMs is one live resize for the delegate.
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kLiveResizePauseMs = 250;
    QTimer m_liveResizeEnd;
    bool m_liveResizing = false;
    OnSreenDrawingViewDelegate* m_delegate = nullptr;
    QByteArray m_libraryDragOrigin;
    bool m_tracking = false;
};

}  // namespace quillon
