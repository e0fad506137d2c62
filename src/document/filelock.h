#pragma once

#include <QString>

namespace quillon {

// An advisory lock (flock) on an open file or folder, held until the object goes. Locks belong to
// the open file, not to the process: two FileLocks on one file exclude each other even within
// one process, and a process that ends, however it ends, lets go of its locks.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the folder at path exclusively without waiting; an unheld FileLock when it is not a
    // folder or someone holds it (errorCode() tells which: EWOULDBLOCK for the latter).
    [[nodiscard]] static FileLock tryLockFolder(const QString& path);
    // Locks the file at path exclusively without waiting, making it when it is missing.
    [[nodiscard]] static FileLock tryLockFile(const QString& path);
    // Locks the file at path exclusively without waiting, only when it is there (ENOENT else).
    [[nodiscard]] static FileLock tryLockExistingFile(const QString& path);

    [[nodiscard]] bool isHeld() const { return m_descriptor >= 0; }
    // Why the lock is not held: an errno value, or 0.
    [[nodiscard]] int errorCode() const { return m_error; }
    // The open file the lock is on, -1 when none.
    [[nodiscard]] int descriptor() const { return m_descriptor; }
    void release();

private:
    static FileLock tryLock(const QString& path, int openFlags);

    int m_descriptor = -1;
    int m_error = 0;
};

}  // namespace quillon
