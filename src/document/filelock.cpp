/*
 * Implements FileLock, whose public entry points all pass to tryLockIn with different open flags
 * and lock types. tryLockIn looks at the name without following links, opens it with O_NOFOLLOW
 * and O_NONBLOCK, checks what was opened again through fstat, then takes an open-file-description
 * lock over the whole file. Each failure comes back as a FileLock that carries a Failure and an
 * errno value. The open descriptor is the only resource held: closing it in release is what lets
 * the lock go.
 */
#include "document/filelock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace quillon {

namespace {

// Why the entry is no lock file, or 0 when it may be one.
int foreignKind(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return ELOOP;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return ENODEV;
    // A second name: writing here would write to a file that is someone else's as well.
    if (info.st_nlink > 1) return EMLINK;
    return 0;
}

// Start 0 with length 0 covers the whole file, including any later growth. The call is retried on
// EINTR. For F_OFD_GETLK, the kernel sets l_type to F_UNLCK when no other open file holds a
// conflicting lock, so any other l_type is reported as EWOULDBLOCK.
int lockWholeFile(int descriptor, short type, int command) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    int result = 0;
    do {
        result = ::fcntl(descriptor, command, &range);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    return command == F_OFD_GETLK && range.l_type != F_UNLCK ? EWOULDBLOCK : 0;
}

}  // namespace

FileLock::~FileLock() { release(); }

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_failure(other.m_failure),
      m_error(other.m_error) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far goes first; the self-check keeps a self-move from closing its own
        // descriptor.
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_failure = other.m_failure;
        m_error = other.m_error;
    }
    return *this;
}

FileLock FileLock::failed(Failure failure, int error) {
    FileLock lock;
    lock.m_failure = failure;
    lock.m_error = error;
    return lock;
}

FileLock FileLock::tryLockFile(const QString& path) { return tryLock(path, O_CREAT); }

FileLock FileLock::tryLockExistingFile(const QString& path) { return tryLock(path, 0); }

FileLock FileLock::tryLockExistingFileIn(int folder, const QByteArray& name) {
    return tryLockIn(folder, name, 0, true);
}

FileLock FileLock::tryLockNewFile(const QString& path) { return tryLock(path, O_CREAT | O_EXCL); }

FileLock FileLock::tryShareExistingFile(const QString& path) { return tryLock(path, 0, false); }

FileLock FileLock::tryLock(const QString& path, int openFlags, bool exclusive) {
    return tryLockIn(AT_FDCWD, QFile::encodeName(path), openFlags, exclusive);
}

FileLock FileLock::tryLockIn(int folder, const QByteArray& name, int openFlags, bool exclusive) {
    // An empty name gets the same ENOENT the system would give, but reported as System.
    if (name.isEmpty()) return failed(Failure::System, ENOENT);
    // What is there is judged before it is opened, so that a FIFO or a device is never opened
    // at all; what was opened is judged again, as it may have been swapped in meanwhile.
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const int kind = foreignKind(info)) return failed(Failure::NotALockFile, kind);
    } else if (errno != ENOENT) {
        return failed(Failure::System, errno);
    } else if ((openFlags & O_CREAT) == 0) {
        return failed(Failure::Missing, ENOENT);
    }
    // Read and write: an exclusive byte-range lock needs a descriptor open for writing, here as
    // on NFS. O_NONBLOCK keeps a FIFO swapped in after the look from holding up the open.
    const int descriptor = ::openat(
        folder, name.constData(),
        openFlags | (exclusive ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR) return failed(Failure::NotALockFile, error);
        // ENXIO comes from a FIFO without a reader opened for writing with O_NONBLOCK; it is
        // reported as ENODEV, like any other FIFO.
        if (error == ENXIO || error == ENODEV) return failed(Failure::NotALockFile, ENODEV);
        // The name vanished between the fstatat and the openat.
        if (error == ENOENT && (openFlags & O_CREAT) == 0) return failed(Failure::Missing, error);
        return failed(Failure::System, error);
    }
    const auto giveUp = [descriptor](Failure failure, int error) {
        ::close(descriptor);
        return failed(failure, error);
    };
    if (::fstat(descriptor, &info) != 0) return giveUp(Failure::System, errno);
    if (const int kind = foreignKind(info)) return giveUp(Failure::NotALockFile, kind);
    if (const int error = lockWholeFile(descriptor, exclusive ? F_WRLCK : F_RDLCK, F_OFD_SETLK);
        error != 0) {
        // fcntl may answer either EAGAIN or EACCES for a conflicting lock; both become Held with
        // EWOULDBLOCK.
        if (error == EAGAIN || error == EACCES) return giveUp(Failure::Held, EWOULDBLOCK);
        return giveUp(Failure::System, error);
    }
    FileLock lock;
    lock.m_descriptor = descriptor;
    return lock;
}

bool FileLock::isLockedElsewhere(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (name.isEmpty() || ::lstat(name.constData(), &info) != 0 || foreignKind(info) != 0) {
        return false;
    }
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    // The probe is a read lock, so only a write lock held elsewhere conflicts with it; shared
    // locks alone give false.
    const bool locked = ::fstat(descriptor, &info) == 0 && foreignKind(info) == 0 &&
                        lockWholeFile(descriptor, F_RDLCK, F_OFD_GETLK) == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
}

bool FileLock::isAt(const QString& path) const {
    struct stat held {};
    struct stat named {};
    // lstat makes a link at path count as a different file, even one that points to the locked
    // file.
    return m_descriptor >= 0 && ::fstat(m_descriptor, &held) == 0 &&
           ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

void FileLock::removeAndRelease(const QString& path) {
    // The name goes before the lock does, so nobody can lock the file through path once it is
    // released.
    if (isAt(path)) ::unlink(QFile::encodeName(path).constData());
    release();
}

void FileLock::release() {
    if (m_descriptor >= 0) ::close(std::exchange(m_descriptor, -1));
}

}  // namespace quillon
