#pragma once

#include <QAbstractListModel>
#include <QString>

namespace quillon {

class Collage;

// The picture library as a list: one row per entry of the collage's tile pictures, showing the
// picture's screen copy and the name of the file it came from (empty when none is recorded).
// The controller points it at each new collage and reloads it after every change of the library.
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

    // The file name shown under a picture.
    QString fileNameAt(int row) const;

private:
    const Collage* m_collage = nullptr;
};

}  // namespace quillon
