#pragma once

#include "base/result.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace quillon {

class Collage;

// What a collage needs of the open document: the pictures it refers to by id. A null QImage
// answers "no such picture". The collage does not own its source.
class CollagePictureSource {
public:
    virtual ~CollagePictureSource() = default;

    // The screen-size copy of a picture; existingPicturesCount lets the store pick how far to
    // reduce it for a library of that size.
    virtual QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) = 0;
    // The stored full-size copy of a picture.
    virtual QImage getCompleteSizeImage(const QString& id) = 0;
    // Makes the screen-size copies of many pictures ahead of the getDrawingSizeImage calls that
    // will ask for them, as opening a design with thousands of pictures does. A source that can
    // make them on several cores does so here; the base version does nothing.
    virtual void prefetchDrawingSizeImages(const QStringList& ids, qint64 existingPicturesCount) {
        Q_UNUSED(ids);
        Q_UNUSED(existingPicturesCount);
    }
    // The picture file at path, which lies outside the project (the original a picture was
    // added from), read as safely as the document reads every picture from outside and decoded
    // upright at the size sizeFor picks, told the picture's upright size before any pixel is
    // decoded; an empty size declines it. Null when declined or when the file cannot be read as
    // a picture. The model never opens picture files itself. The base version reads nothing.
    virtual QImage getOriginalImage(const QString& path,
                                    const std::function<QSize(QSize uprightSize)>& sizeFor);
    // Stores the picture file at path (reduced for a mosaic of mosaicWidth x mosaicHeight and a
    // library of existingPicturesCount pictures; kept larger when saveLarge) and answers its
    // picture id, or why it could not be stored. A source that stores nothing refuses.
    virtual Result<QString> addImageFromPath(const QString& path, qint64 mosaicWidth,
                                             qint64 mosaicHeight, qint64 existingPicturesCount,
                                             bool saveLarge);
};

}  // namespace quillon
