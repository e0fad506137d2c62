#pragma once

#include <QListView>

namespace quillon {

class PImageCollectionViewDelegate;

// The picture library's grid of thumbnails. The delete keys ask deleteImagesDelegate to remove
// the selected pictures; every other key is the list's.
class PImageCollectionView : public QListView {
    Q_OBJECT
public:
    explicit PImageCollectionView(QWidget* parent = nullptr);
    void setDeleteImagesDelegate(PImageCollectionViewDelegate* delegate);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PImageCollectionViewDelegate* m_deleteImagesDelegate = nullptr;
};

}  // namespace quillon
