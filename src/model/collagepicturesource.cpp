/*
 * Base versions for sources that store nothing: getOriginalImage reads no file and answers null,
 * and addImageFromPath refuses with an error.
 */
#include "model/collagepicturesource.h"

namespace quillon {

QImage CollagePictureSource::getOriginalImage(const QString&, const std::function<QSize(QSize)>&) {
    return QImage();
}

Result<QString> CollagePictureSource::addImageFromPath(const QString&, qint64, qint64, qint64,
                                                       bool) {
    return Error{QStringLiteral("The picture could not be added"),
                 QStringLiteral("Pictures cannot be stored here.")};
}

}  // namespace quillon
