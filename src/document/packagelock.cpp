#include "document/packagelock.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace quillon {

namespace {

// The process id the holder wrote, or 0.
pid_t holderOf(const QString& lockPath) {
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const qint64 pid = file.read(32).trimmed().toLongLong(&ok);
    return ok ? pid_t(pid) : 0;
}

}  // namespace

PackageLock::PackageLock(QString packagePath, QString lockPath, FileLock lock)
    : m_packagePath(std::move(packagePath)),
      m_lockPath(std::move(lockPath)),
      m_lock(std::move(lock)) {}

namespace {

// Whether the path names the file the lock is on.
bool namesLockedFile(const FileLock& lock, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(lock.descriptor(), &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

}  // namespace

PackageLock::~PackageLock() {
    // Removed while still held: whoever opened the file meanwhile finds, once it holds the lock,
    // that the path no longer leads to it, and makes a new one. A file that has taken its place
    // (this one was removed by someone else) is another holder's, and stays.
    const QByteArray path = QFile::encodeName(m_lockPath);
    if (namesLockedFile(m_lock, path)) ::unlink(path.constData());
    m_lock.release();
}

bool PackageLock::reassert() {
    if (namesLockedFile(m_lock, QFile::encodeName(m_lockPath))) return true;
    Attempt attempt = tryAcquire(m_packagePath);
    switch (attempt.outcome) {
        case Outcome::Acquired:
            // The attempt's lock, emptied, no longer names its file and so leaves it in place.
            m_lock = std::move(attempt.lock->m_lock);
            return true;
        case Outcome::HeldInThisProcess:
        case Outcome::HeldElsewhere:
            return false;
        case Outcome::Unavailable:
            // Nobody can make a lock there, nor save there.
            return true;
    }
    return false;
}

QString PackageLock::lockFilePath(const QString& packagePath) {
    const QFileInfo package(packagePath);
    return package.absolutePath() + QStringLiteral("/.") + package.fileName() +
           QStringLiteral(".lock");
}

PackageLock::Attempt PackageLock::tryAcquire(const QString& packagePath) {
    const QString lockPath = lockFilePath(packagePath);
    const QByteArray encoded = QFile::encodeName(lockPath);
    for (int tries = 0; tries < 100; ++tries) {
        FileLock lock = FileLock::tryLockFile(lockPath);
        if (!lock.isHeld()) {
            if (lock.errorCode() != EWOULDBLOCK) return Attempt{Outcome::Unavailable, nullptr};
            return Attempt{holderOf(lockPath) == ::getpid() ? Outcome::HeldInThisProcess
                                                            : Outcome::HeldElsewhere,
                           nullptr};
        }
        // The file may have been removed by the holder that let go of it just before.
        if (!namesLockedFile(lock, encoded)) continue;
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(lock.descriptor(), 0) == 0) {
            static_cast<void>(::pwrite(lock.descriptor(), pid.constData(), size_t(pid.size()), 0));
        }
        return Attempt{Outcome::Acquired, std::shared_ptr<PackageLock>(new PackageLock(
                                              packagePath, lockPath, std::move(lock)))};
    }
    return Attempt{Outcome::Unavailable, nullptr};
}

}  // namespace quillon
