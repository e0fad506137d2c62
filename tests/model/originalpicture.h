#pragma once

// What a document's getOriginalImage answers, for the fake picture sources of the model and
// mosaic tests: the file at path upright, decoded at the size sizeFor picks (never enlarged), or
// null when it cannot be read or sizeFor declines it.

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <functional>

namespace quillon::testing {

inline QImage readOriginalPicture(const QString& path, const std::function<QSize(QSize)>& sizeFor) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return QImage();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize wanted = sizeFor(upright).boundedTo(upright);
    if (wanted.isEmpty()) return QImage();
    if (wanted != upright) reader.setScaledSize(turned ? wanted.transposed() : wanted);
    return reader.read();
}

}  // namespace quillon::testing
