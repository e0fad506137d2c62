/*
 * Writes and reads the drag data of library pictures. mimeData stores the drag string and the
 * library's origin under two types of their own. indexFrom returns an index only when both the
 * type and the origin match.
 */
#include "app/core/librarydrag.h"

#include <QMimeData>
#include <QStringList>
#include <QUuid>

namespace quillon {

QString LibraryDrag::dragString(qint64 index) {
    return QString::fromLatin1(kDragStringPrefix) + QString::number(index);
}

QByteArray LibraryDrag::newOrigin() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QMimeData* LibraryDrag::mimeData(qint64 index, const QByteArray& origin) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), dragString(index).toUtf8());
    data->setData(QString::fromLatin1(kOriginMimeType), origin);
    return data;
}

bool LibraryDrag::isLibraryDrag(const QMimeData& data) {
    return data.hasFormat(QString::fromLatin1(kMimeType));
}

bool LibraryDrag::comesFrom(const QMimeData& data, const QByteArray& origin) {
    // An empty origin matches nothing, so a window without one never accepts a drag.
    return !origin.isEmpty() && isLibraryDrag(data) &&
           data.data(QString::fromLatin1(kOriginMimeType)) == origin;
}

std::optional<qint64> LibraryDrag::indexInDragString(const QString& text) {
    if (!text.startsWith(QLatin1String(kDragStringPrefix))) return std::nullopt;
    // For "GGGGG,42" the parts are "GGGGG" and "42", which gives 42; a bare "GGGGG," leaves an
    // empty second part, which is no number.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2) return std::nullopt;
    bool isNumber = false;
    const qint64 index = parts[1].toLongLong(&isNumber);
    if (!isNumber) return std::nullopt;
    return index;
}

std::optional<qint64> LibraryDrag::indexFrom(const QMimeData& data, const QByteArray& origin) {
    if (!comesFrom(data, origin)) return std::nullopt;
    return indexInDragString(QString::fromUtf8(data.data(QString::fromLatin1(kMimeType))));
}

}  // namespace quillon
