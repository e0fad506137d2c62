#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillon {

class Collage;

// The picture library as a list: one row per entry of the collage's tile pictures, showing the
// picture's screen copy and the name of the file it came from (empty when none is recorded).
// The controller points it at each new collage and reloads it after every change of the library.
// A row dragged out carries its index and this library's origin (LibraryDrag), so that only this
// window's canvas takes it.
class PictureLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The picture id of a row.
    static constexpr int PictureIdRole = Qt::UserRole + 1;

    explicit PictureLibraryModel(QObject* parent = nullptr);

    // Shows collage's library (none: an empty list); the collage must outlive the model's use of
    // it or be replaced first.
    void setCollage(const Collage* collage);
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A drag writes the first of indexes that is a row; none when none is.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // Copy onto the canvas; move is offered only so that a drag over the library itself shows
    // the move cursor before the library refuses it.
    Qt::DropActions supportedDragActions() const override;

    // The file name shown under a picture.
    QString fileNameAt(int row) const;
    // What this library's drags carry to say where they come from.
    const QByteArray& dragOrigin() const { return m_dragOrigin; }

private:
    const Collage* m_collage = nullptr;
    QByteArray m_dragOrigin;
};

}  // namespace quillon
