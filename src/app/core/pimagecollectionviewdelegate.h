#pragma once

namespace quillon {

// What the picture library's view (PImageCollectionView) asks of its owner when a delete key is
// pressed.
class PImageCollectionViewDelegate {
public:
    virtual ~PImageCollectionViewDelegate() = default;

    virtual void deleteImagesSelectedInCollectionView() = 0;
};

}  // namespace quillon
