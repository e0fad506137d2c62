#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace quillon {

// The selection frame of a library picture: a 2.5 point dark blue frame inside the bounds, drawn
// while the item is selected. The library's item painter uses drawSelectionFrame for its rows.
class PHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit PHighlightView(QWidget* parent = nullptr);

    bool drawSelection() const { return m_drawSelection; }
    void setDrawSelection(bool draw);

    static void drawSelectionFrame(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_drawSelection = false;
};

}  // namespace quillon
