/*
 * Forwards both picture requests unchanged to the referenced picture store, which must outlive
 * this source.
 */
#include "benchpicturesource.h"

namespace quillon {

QImage BenchPictureSource::getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) {
    return m_store.getDrawingSizeImage(id, existingPicturesCount);
}

QImage BenchPictureSource::getCompleteSizeImage(const QString& id) {
    return m_store.getCompleteSizeImage(id);
}

}  // namespace quillon
