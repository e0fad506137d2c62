#pragma once

#include <QWidget>

namespace quillon {

class PrintDrawingViewDelegate;

// The collage at full size for printing: as large as the collage in pixels, drawn by its
// delegate at full quality. Printing renders it into the printer's painter with render().
class PrintDrawingView : public QWidget {
    Q_OBJECT
public:
    explicit PrintDrawingView(QWidget* parent = nullptr);
    void setDelegate(PrintDrawingViewDelegate* delegate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PrintDrawingViewDelegate* m_delegate = nullptr;
};

}  // namespace quillon
