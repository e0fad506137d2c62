#include "model/collagepicturesource.h"

namespace quillon {

Result<QString> CollagePictureSource::addImageFromPath(const QString&, qint64, qint64, qint64,
                                                       bool) {
    return Error{QStringLiteral("The picture could not be added"),
                 QStringLiteral("Pictures cannot be stored here.")};
}

}  // namespace quillon
