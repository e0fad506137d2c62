#pragma once

#include "document/filelock.h"

#include <QString>

namespace quillon {

// The lock on the lock file inside one of Quillon's temporary folders (see
// PrivateTemporaryFolder), held while this object lives. It tells a later start of Quillon that
// the process which made the folder is still alive, so that the folder is not taken for a
// leftover; the lock goes with the process, however it ends.
class FolderLock {
public:
    // The lock file inside the folder.
    static constexpr const char* kFileName = ".quillon-lock";

    FolderLock() = default;
    // Takes the lock of folder, making its lock file when missing; isHeld() says whether that
    // worked, failure() and errorCode() why not.
    explicit FolderLock(const QString& folder);
    // Takes the lock of a folder whose lock file is there and free: one whose process is gone.
    // The folder is the one open as descriptor (found as folder, which names it in messages):
    // its lock file is opened through the descriptor alone.
    [[nodiscard]] static FolderLock takeAbandoned(int descriptor, const QString& folder);

    [[nodiscard]] bool isHeld() const { return m_lock.isHeld(); }
    [[nodiscard]] const QString& folder() const { return m_folder; }
    [[nodiscard]] FileLock::Failure failure() const { return m_lock.failure(); }
    [[nodiscard]] int errorCode() const { return m_lock.errorCode(); }
    // Why the lock is not held, in words for the user.
    [[nodiscard]] QString failureText() const;

    // Whether a folder has no lock file, one that a live process holds, one that nobody holds
    // (its process is gone), or something else where the lock file belongs. Found without taking
    // the lock, so that looking never keeps a process from taking its own.
    enum class State { None, Held, Free, NotALockFile };
    [[nodiscard]] static State stateOf(const QString& folder);

private:
    FolderLock(const QString& folder, FileLock lock);

    QString m_folder;
    FileLock m_lock;
};

}  // namespace quillon
