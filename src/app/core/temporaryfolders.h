#pragma once

#include "base/result.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillon {

// The folders of files that a window hands to other programs (a picture to share, a picture to
// print in the desktop's viewer). Each is a new, uniquely named folder in the system's temporary
// folder; it is removed with its files when it is no longer needed, and at the latest when this
// object goes.
class TemporaryFolders : public QObject {
    Q_OBJECT
public:
    explicit TemporaryFolders(QObject* parent = nullptr);
    // Removes every folder still held.
    ~TemporaryFolders() override;

    // A new empty folder, or why there is none.
    [[nodiscard]] Result<QString> makeFolder();
    // Removes one of the folders with its files at once.
    void remove(const QString& folder);
    const QStringList& folders() const { return m_folders; }

    // Hands the folders still held to the application object, which removes them when it ends:
    // the programs they were given to may still read them after their window closed. Without an
    // application object they are removed at once.
    void keepUntilApplicationEnds();

private:
    QStringList m_folders;
};

}  // namespace quillon
