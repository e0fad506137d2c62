#pragma once

#include "base/result.h"
#include "document/folderlock.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillon {

// The one folder of this user that holds Quillon's temporary folders (a picture store's, and the
// ones whose pictures go to other programs): "quillon-UID" in the system's temporary folder
// (QDir::tempPath(), which honours TMPDIR).
//
// Every user may write in the system's temporary folder, so someone may have taken that name
// first. It is used only when it is a real folder, not a link, of this user that nobody else may
// read, write or enter (mode 0700); Quillon makes it so when it is missing. When the name holds
// anything else, Quillon leaves that alone and uses "quillon/temporary" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache) instead, made and checked the same way.
//
// The answer is worked out at each call (a few system calls), so it follows TMPDIR.
class PrivateTemporaryFolder {
public:
    // What the folder's name in the system's temporary folder starts with; the user id follows.
    static constexpr const char* kNamePrefix = "quillon-";
    // What the names of the folders made in it start with; 32 hexadecimal digits follow.
    static constexpr const char* kFolderNamePrefix = "folder-";

    // The places the folder may be, in the order they are tried; none of them is made.
    [[nodiscard]] static QStringList places();
    // The folder, made when missing, or why there is none.
    [[nodiscard]] static Result<QString> path();
    // Opens one of the places as the folder, when it is this user's private folder and no link:
    // the descriptor (the caller closes it), or -1.
    [[nodiscard]] static int openFolder(const QString& place);

    // A new folder in it that holds only its lock file, locked as soon as it is made: the lock's
    // folder(). A folder whose lock cannot be taken is removed again, and the error says why.
    [[nodiscard]] static Result<FolderLock> makeFolder();
    // Whether name is one makeFolder() gives.
    [[nodiscard]] static bool isFolderName(QStringView name);
};

}  // namespace quillon
