#pragma once

#include "document/picturestore.h"
#include "model/collagepicturesource.h"

namespace quillon {

// Answers the collage's picture requests from a picture store, as the open document does in the
// application.
class BenchPictureSource : public CollagePictureSource {
public:
    explicit BenchPictureSource(PictureStore& store) : m_store(store) {}

    QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) override;
    QImage getCompleteSizeImage(const QString& id) override;

private:
    PictureStore& m_store;
};

}  // namespace quillon
