#include "app/core/folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon {

namespace {

QByteArray lockFile(const QString& folder) {
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(FolderLock::kFileName)));
}

bool lockWithoutWaiting(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A start of Quillon that looks whether a folder's process lives holds its lock for a moment: the
// process that has just made the folder waits that moment out rather than go on without a lock
// (and have its folder taken for a leftover by the next start).
bool lockNewFolder(int fd) {
    for (int tries = 0; tries < 200; ++tries) {
        if (lockWithoutWaiting(fd)) return true;
        if (errno != EWOULDBLOCK) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

FolderLock::FolderLock(const QString& folder) : m_folder(folder) {
    if (folder.isEmpty()) return;
    m_fd = ::open(lockFile(folder).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd >= 0 && !lockNewFolder(m_fd)) release();
}

FolderLock::~FolderLock() { release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        m_folder = std::move(other.m_folder);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void FolderLock::release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

FolderLock::State FolderLock::stateOf(const QString& folder) {
    const int fd =
        ::open(lockFile(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return State::None;
    const bool free = lockWithoutWaiting(fd);
    ::close(fd);
    return free ? State::Free : State::Held;
}

}  // namespace quillon
