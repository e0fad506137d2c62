#pragma once

#include <QWidget>

namespace quillon {

class CropViewDrawingDelegate;
struct ViewMouseEvent;

// The crop sheet's drawing view. It draws nothing and tracks nothing itself: painting and the
// left button's press, drags and release go to its delegate, and so do pointer moves with no
// button held (mouse tracking is on, for the hover cursors).
class CropView : public QWidget {
    Q_OBJECT
public:
    explicit CropView(QWidget* parent = nullptr);

    // Not owned; null forwards nothing.
    void setDelegate(CropViewDrawingDelegate* delegate) { m_delegate = delegate; }
    CropViewDrawingDelegate* delegate() const { return m_delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Runs one delegate call; a failure in it is reported on stderr, never thrown into Qt's
    // event loop.
    template <class Call>
    void forward(const char* what, Call&& call);

    CropViewDrawingDelegate* m_delegate = nullptr;
    // A left-button press went to the delegate and its release has not come yet.
    bool m_tracking = false;
};

}  // namespace quillon
