#include "app/core/folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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

}  // namespace

FolderLock::FolderLock(const QString& folder) : m_folder(folder) {
    if (folder.isEmpty()) return;
    m_fd = ::open(lockFile(folder).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd >= 0 && !lockWithoutWaiting(m_fd)) release();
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
