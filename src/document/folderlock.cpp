#include "document/folderlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace quillon {

namespace {

QString lockFile(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(FolderLock::kFileName));
}

QString tr(const char* text) { return QCoreApplication::translate("FolderLock", text); }

}  // namespace

FolderLock::FolderLock(const QString& folder, FileLock lock)
    : m_folder(folder), m_lock(std::move(lock)) {}

FolderLock::FolderLock(const QString& folder) : m_folder(folder) {
    if (folder.isEmpty()) return;
    // A start of Quillon that clears up may hold the lock of a folder for a moment while it
    // decides: the process that has just made the folder waits that moment out rather than go on
    // without a lock (and have its folder taken for a leftover by the next start).
    for (int tries = 0; tries < 200; ++tries) {
        m_lock = FileLock::tryLockFile(lockFile(folder));
        if (m_lock.failure() != FileLock::Failure::Held) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FolderLock FolderLock::takeAbandoned(int descriptor, const QString& folder) {
    return FolderLock(folder, FileLock::tryLockExistingFileIn(descriptor, kFileName));
}

QString FolderLock::failureText() const {
    switch (failure()) {
        case FileLock::Failure::None:
            return QString();
        case FileLock::Failure::Held:
            return tr("another process holds its lock");
        case FileLock::Failure::Missing:
            return tr("it has no lock file");
        case FileLock::Failure::NotALockFile:
            return tr("%1 is no lock file").arg(QDir::toNativeSeparators(lockFile(m_folder)));
        case FileLock::Failure::System:
            break;
    }
    return qt_error_string(errorCode());
}

FolderLock::State FolderLock::stateOf(const QString& folder) {
    const QString path = lockFile(folder);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? State::None : State::NotALockFile;
    }
    if (!S_ISREG(info.st_mode)) return State::NotALockFile;
    return FileLock::isLockedElsewhere(path) ? State::Held : State::Free;
}

}  // namespace quillon
