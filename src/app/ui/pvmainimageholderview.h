#pragma once

#include <QWidget>

namespace quillon {

class PVMainImageHolderViewDelegate;

// The main picture alone, drawn by its delegate.
class PVMainImageHolderView : public QWidget {
    Q_OBJECT
public:
    explicit PVMainImageHolderView(QWidget* parent = nullptr);
    void setDelegate(PVMainImageHolderViewDelegate* delegate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PVMainImageHolderViewDelegate* m_delegate = nullptr;
};

}  // namespace quillon
