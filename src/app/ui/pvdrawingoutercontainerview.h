#pragma once

#include <QWidget>

namespace quillon {

// The frame around the canvas, casting a small soft shadow down and to the right. The shadow is
// painted around the child once per paint of the frame, so repainting the canvas costs nothing
// more (a graphics effect would blur the whole canvas on every repaint).
class PVDrawingOuterContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadowOffset = 2;
    static constexpr int kShadowBlur = 2;

    explicit PVDrawingOuterContainerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillon
