/*
 * Presents the collage's list of picture ids to Qt views. Row n is images()[n]; its text and
 * tooltip come from the id's recorded path, and its icon from the collage's pictures. Every change
 * goes through a full model reset, and a drag carries only the row index together with this
 * model's origin.
 */
#include "app/core/picturelibrarymodel.h"

#include "app/core/librarydrag.h"
#include "model/collage.h"

#include <QFileInfo>
#include <QImage>

namespace quillon {

PictureLibraryModel::PictureLibraryModel(QObject* parent)
    : QAbstractListModel(parent), m_dragOrigin(LibraryDrag::newOrigin()) {}

void PictureLibraryModel::setCollage(const Collage* collage) {
    beginResetModel();
    m_collage = collage;
    endResetModel();
}

void PictureLibraryModel::reload() {
    // Nothing in the model itself changes; the reset makes views ask for every row again after the
    // collage's library changed.
    beginResetModel();
    endResetModel();
}

int PictureLibraryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_collage) return 0;
    return int(m_collage->images().size());
}

QString PictureLibraryModel::fileNameAt(int row) const {
    if (!m_collage || row < 0 || row >= m_collage->images().size()) return {};
    const auto& paths = m_collage->md5ToPathsDictionary();
    const auto found = paths.find(m_collage->images()[row]);
    // Only the file's name: for a recorded path /Pictures/beach.jpg the row shows beach.jpg, while
    // the tooltip shows the whole path.
    return found == paths.end() ? QString() : QFileInfo(found->second).fileName();
}

QVariant PictureLibraryModel::data(const QModelIndex& index, int role) const {
    if (!m_collage || !index.isValid() || index.row() >= m_collage->images().size()) return {};
    const QString& id = m_collage->images()[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return fileNameAt(index.row());
        case Qt::DecorationRole: {
            const QImage cached = m_collage->cachedNsImage(id);
            // The cached screen copy when there is one; otherwise the collage is asked for the
            // picture.
            return cached.isNull() ? m_collage->getNsImage(id, false) : cached;
        }
        case Qt::ToolTipRole: {
            const auto found = m_collage->md5ToPathsDictionary().find(id);
            return found == m_collage->md5ToPathsDictionary().end() ? QString() : found->second;
        }
        case PictureIdRole:
            return id;
        default:
            return {};
    }
}

Qt::ItemFlags PictureLibraryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList PictureLibraryModel::mimeTypes() const {
    return {QString::fromLatin1(LibraryDrag::kMimeType),
            QString::fromLatin1(LibraryDrag::kOriginMimeType)};
}

QMimeData* PictureLibraryModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        // Rows of other models and rows past the end are passed over; the drag carries just one
        // row even when several are selected.
        if (index.isValid() && index.model() == this && index.row() < rowCount()) {
            return LibraryDrag::mimeData(index.row(), m_dragOrigin);
        }
    }
    return nullptr;
}

Qt::DropActions PictureLibraryModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

}  // namespace quillon
