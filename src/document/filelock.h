#pragma once

#include <QString>

namespace quillon {

// An exclusive lock on a regular file, held until the object goes: an open-file-description
// lock (F_OFD_SETLK) on the whole file. Such locks belong to the open file, not to the process:
// two FileLocks on one file exclude each other even within one process, and a process that ends,
// however it ends, lets go of its locks. They are byte-range locks, which is what an NFS client
// turns every lock into, so they behave the same on a local disk and on a network home folder;
// like there, the file of an exclusive lock is opened for reading and writing (only the shared
// lock of tryShareExistingFile is taken on a file open for reading).
//
// The file is only ever a regular file with one name: whatever else sits at the path (a link, a
// folder, a FIFO, a device, a socket, or a file with a second name elsewhere) is never opened for
// writing, read, truncated or waited on, and is reported as NotALockFile.
class FileLock {
public:
    enum class Failure {
        None,
        // Another open file holds the lock (another process, or another FileLock of this one).
        Held,
        // Nothing at the path (tryLockExistingFile only).
        Missing,
        // Something at the path that is no lock file (see above).
        NotALockFile,
        // The system refused (errorCode() tells why).
        System,
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file at path without waiting, making it (mode 0666 less the umask) when missing.
    [[nodiscard]] static FileLock tryLockFile(const QString& path);
    // Locks the file at path without waiting, only when it is there.
    [[nodiscard]] static FileLock tryLockExistingFile(const QString& path);
    // The same for the file name of the folder open as folder, found through that descriptor
    // alone (the folder may have been renamed, or its path swapped for a link, meanwhile).
    [[nodiscard]] static FileLock tryLockExistingFileIn(int folder, const QByteArray& name);
    // Makes a new file at path and locks it; EEXIST (System) when anything is at path already.
    [[nodiscard]] static FileLock tryLockNewFile(const QString& path);

    // A shared lock on the file at path, open for reading only: it keeps others from taking the
    // lock meanwhile, where the file cannot be written (another user's).
    [[nodiscard]] static FileLock tryShareExistingFile(const QString& path);

    // Whether some open file holds a lock on the regular file at path, found without taking it
    // and without writing: a shared lock tried on a descriptor open for reading. Answers false
    // when there is nothing at the path or no lock file, or when it cannot be read.
    [[nodiscard]] static bool isLockedElsewhere(const QString& path);

    [[nodiscard]] bool isHeld() const { return m_descriptor >= 0; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    // The errno value behind the failure: EWOULDBLOCK for Held, ENOENT for Missing, and for
    // NotALockFile what was met (ELOOP a link, EISDIR a folder, EMLINK a file with a second name,
    // ENODEV a FIFO, device or socket); 0 when held.
    [[nodiscard]] int errorCode() const { return m_error; }
    // The open file the lock is on, -1 when none.
    [[nodiscard]] int descriptor() const { return m_descriptor; }
    // Whether path still names the file the lock is on (someone may have removed or replaced it).
    [[nodiscard]] bool isAt(const QString& path) const;
    // Removes the file from path when path still names it, then lets go of the lock: whoever
    // opened the file meanwhile finds, once it holds the lock, that the path no longer leads to it.
    void removeAndRelease(const QString& path);
    void release();

private:
    static FileLock tryLock(const QString& path, int openFlags, bool exclusive = true);
    static FileLock tryLockIn(int folder, const QByteArray& name, int openFlags, bool exclusive);
    static FileLock failed(Failure failure, int error);

    int m_descriptor = -1;
    Failure m_failure = Failure::None;
    int m_error = 0;
};

}  // namespace quillon
