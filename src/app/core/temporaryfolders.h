#pragma once

#include "base/result.h"
#include "document/folderlock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace quillon {

// The folders of files that a window hands to other programs (a picture to share, a picture to
// print in the desktop's viewer). Each is a new folder in the user's private temporary folder
// (PrivateTemporaryFolder), locked (FolderLock) while this object lives and marked as handed out.
// One whose export failed, or whose picture the desktop copied, is removed at once; the others
// stay when the window closes and when Quillon quits, since the program they went to may read
// them later (a mail program when the message is sent): a start of Quillon removes them once a
// day has passed.
//
// A start also removes what a Quillon that is gone left in the private temporary folder: the
// folders of the pictures that a project stored (a picture store's folder, which the store
// locks), left by a process that was killed or crashed. It looks at nothing else.
class TemporaryFolders : public QObject {
    Q_OBJECT
public:
    // The file that marks a folder whose files went to another program.
    static constexpr const char* kHandedOutFileName = ".quillon-handed-out";
    // How long a folder handed out is kept, and how long an unlocked folder is taken to be one
    // whose process has not locked it yet.
    static constexpr qint64 kHandedOutSeconds = 24 * 60 * 60;
    static constexpr qint64 kUnlockedGraceSeconds = 60;
    static constexpr qint64 kWithoutLockSeconds = 24 * 60 * 60;

    explicit TemporaryFolders(QObject* parent = nullptr);
    // Lets go of the locks; the folders stay for the programs they were handed to.
    ~TemporaryFolders() override;

    // A new empty folder, or why there is none.
    [[nodiscard]] Result<QString> makeFolder();
    // Removes one of the folders with its files at once.
    void remove(const QString& folder);
    QStringList folders() const;

    // Removes, from the private temporary folder (from each of its places() that is one), the
    // folders Quillon made there that no live Quillon holds: at once when nothing was handed out
    // of them, a day after they were handed out otherwise; a folder with no lock file after a
    // day. Nothing younger than kUnlockedGraceSeconds goes. It reads the folder one entry at a
    // time, follows no link, and removes nothing it did not make; once open, the private folder
    // is reached only through its descriptor, so that renaming it or swapping its path for a link
    // meanwhile leads the sweep nowhere else. Answers how many it removed.
    // beforeRemoving, for tests, hears the name of each folder just before it goes.
    using SweepHook = std::function<void(const QString& name)>;
    static int removeLeftovers(const QDateTime& now, const SweepHook& beforeRemoving = {});

private:
    std::map<QString, FolderLock> m_folders;
};

}  // namespace quillon
