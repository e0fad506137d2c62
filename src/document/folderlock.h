#pragma once

#include "document/filelock.h"

#include <QString>

namespace quillon {

// An advisory lock (flock) on a file inside a folder of the system's temporary folder, held while
// this object lives. It tells a later start of Quillon that the process which made the folder is
// still alive, so that the folder is not taken for a leftover; the lock goes with the process,
// however it ends.
class FolderLock {
public:
    // The lock file inside the folder.
    static constexpr const char* kFileName = ".quillon-lock";

    FolderLock() = default;
    // Takes the lock of folder; isHeld() says whether that worked.
    explicit FolderLock(const QString& folder);

    bool isHeld() const { return m_lock.isHeld(); }

    // Whether a folder has no lock file, one that a live process holds, or one that nobody holds
    // (its process is gone).
    enum class State { None, Held, Free };
    static State stateOf(const QString& folder);

private:
    FileLock m_lock;
};

}  // namespace quillon
