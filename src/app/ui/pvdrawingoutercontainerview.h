#pragma once

#include <QWidget>

namespace quillon {

// The frame around the canvas, casting a small shadow down and to the right.
class PVDrawingOuterContainerView : public QWidget {
    Q_OBJECT
public:
    explicit PVDrawingOuterContainerView(QWidget* parent = nullptr);
};

}  // namespace quillon
