#include "document/filelock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace quillon {

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_error(other.m_error) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_error = other.m_error;
    }
    return *this;
}

FileLock FileLock::tryLockFolder(const QString& path) {
    return tryLock(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FileLock FileLock::tryLockFile(const QString& path) {
    FileLock lock = tryLock(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC);
    // Another user's lock file (in a folder both share) may not be writable to this one; a lock
    // needs only to read it.
    if (!lock.isHeld() && lock.errorCode() == EACCES) {
        lock = tryLock(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    return lock;
}

FileLock FileLock::tryLockExistingFile(const QString& path) {
    return tryLock(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

FileLock FileLock::tryLock(const QString& path, int openFlags) {
    FileLock lock;
    const int descriptor = ::open(QFile::encodeName(path).constData(), openFlags, 0666);
    if (descriptor < 0) {
        lock.m_error = errno;
        return lock;
    }
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        lock.m_error = errno;
        ::close(descriptor);
        return lock;
    }
    lock.m_descriptor = descriptor;
    return lock;
}

void FileLock::release() {
    if (m_descriptor >= 0) ::close(std::exchange(m_descriptor, -1));
}

}  // namespace quillon
