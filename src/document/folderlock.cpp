#include "app/core/folderlock.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <thread>

namespace quillon {

namespace {

QString lockFile(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(FolderLock::kFileName));
}

}  // namespace

FolderLock::FolderLock(const QString& folder) {
    if (folder.isEmpty()) return;
    // A start of Quillon that looks whether a folder's process lives holds its lock for a moment:
    // the process that has just made the folder waits that moment out rather than go on without
    // a lock (and have its folder taken for a leftover by the next start).
    for (int tries = 0; tries < 200; ++tries) {
        m_lock = FileLock::tryLockFile(lockFile(folder));
        if (m_lock.isHeld() || m_lock.errorCode() != EWOULDBLOCK) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FolderLock::State FolderLock::stateOf(const QString& folder) {
    const FileLock probe = FileLock::tryLockExistingFile(lockFile(folder));
    if (probe.isHeld()) return State::Free;
    return probe.errorCode() == EWOULDBLOCK ? State::Held : State::None;
}

}  // namespace quillon
