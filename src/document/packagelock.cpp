#include "document/packagelock.h"

#include "document/packagefolders.h"
#include "document/packagepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PackageLock", text); }

// The lock files this process holds, by file identity: whether a package is held by this process
// is known here, not from the process id in the file, which another machine sharing the folder
// may have as well.
class HeldLockFiles {
public:
    using Identity = std::pair<dev_t, ino_t>;

    static HeldLockFiles& shared() {
        static HeldLockFiles held;
        return held;
    }
    void add(const Identity& file) {
        const std::lock_guard guard(m_mutex);
        ++m_count[file];
    }
    void remove(const Identity& file) {
        const std::lock_guard guard(m_mutex);
        const auto found = m_count.find(file);
        if (found != m_count.end() && --found->second == 0) m_count.erase(found);
    }
    bool contains(const Identity& file) const {
        const std::lock_guard guard(m_mutex);
        return m_count.contains(file);
    }

private:
    mutable std::mutex m_mutex;
    std::map<Identity, int> m_count;
};

std::optional<HeldLockFiles::Identity> identityOf(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    return HeldLockFiles::Identity{info.st_dev, info.st_ino};
}

std::optional<HeldLockFiles::Identity> identityOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return HeldLockFiles::Identity{info.st_dev, info.st_ino};
}

// A lock file holds at most the process id of its holder and a line end.
constexpr qint64 kLargestLockFile = 32;

// Whether the open lock file holds what Quillon writes into one: nothing, or a process id.
bool holdsWhatQuillonWrites(int descriptor) {
    char bytes[kLargestLockFile + 1];
    const ssize_t count = ::pread(descriptor, bytes, sizeof bytes, 0);
    if (count < 0 || count > kLargestLockFile) return false;
    for (ssize_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (!(c >= '0' && c <= '9') && c != '\n') return false;
    }
    return true;
}

// Whether the file at path, which someone holds, may be a lock file of Quillon's. Another process
// holds a file of other contents for the moment it takes to find that out, which does not make
// it a lock; a file that cannot be read is taken for one.
bool mayBeALockFile(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return true;
    struct stat info {};
    const bool may = ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
                     holdsWhatQuillonWrites(descriptor);
    ::close(descriptor);
    return may;
}

QString notALockFileMessage(const QString& lockPath) {
    return tr("\u201C%1\u201D is not a lock file of Quillon. Remove it, then try again.")
        .arg(QDir::toNativeSeparators(lockPath));
}

QString cannotLockMessage(const QString& lockPath, int error) {
    return tr("Quillon could not lock the project with the file \u201C%1\u201D (%2).")
        .arg(QDir::toNativeSeparators(lockPath), qt_error_string(error));
}

// Whether this user can make nothing in the folder.
bool isReadOnlyFolder(const QString& folder, int error) {
    if (error == EROFS) return true;
    if (error != EACCES && error != EPERM) return false;
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) ==
        0) {
        return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

}  // namespace

PackageLock::PackageLock(QString packagePath, QString lockPath, FileLock lock)
    : m_packagePath(std::move(packagePath)),
      m_lockPath(std::move(lockPath)),
      m_lock(std::move(lock)) {
    if (const auto identity = identityOf(m_lock.descriptor()))
        HeldLockFiles::shared().add(*identity);
}

PackageLock::~PackageLock() {
    const auto identity = identityOf(m_lock.descriptor());
    // Removed while still held: whoever opened the file meanwhile finds, once it holds the lock,
    // that the path no longer leads to it, and makes a new one. A file that has taken its place
    // (this one was removed by someone else) is another holder's, and stays.
    m_lock.removeAndRelease(m_lockPath);
    if (identity) HeldLockFiles::shared().remove(*identity);
}

PackageLock::Attempt PackageLock::reassert() {
    if (m_lock.isAt(m_lockPath)) return Attempt{Outcome::Acquired, nullptr, QString()};
    Attempt attempt = tryAcquireResolved(m_packagePath);
    if (attempt.outcome == Outcome::Acquired) {
        // The new lock's file becomes this object's; the attempt's object, emptied, lets go of
        // nothing.
        if (const auto identity = identityOf(m_lock.descriptor())) {
            HeldLockFiles::shared().remove(*identity);
        }
        // The attempt counted the new file as held when it took it; emptied, it no longer
        // names it nor counts it when it goes.
        m_lock = std::move(attempt.lock->m_lock);
        attempt.lock->m_lockPath.clear();
        attempt.lock.reset();
    }
    return attempt;
}

QString PackageLock::lockFilePath(const QString& packagePath) {
    const QFileInfo package(packagePath);
    const QString parent = package.absolutePath();
    static constexpr char kSuffix[] = ".lock";
    return parent + QStringLiteral("/.") +
           packagefolders::hiddenStem(parent, package.fileName(), sizeof kSuffix - 1) +
           QLatin1StringView(kSuffix);
}

PackageLock::Attempt PackageLock::tryAcquire(const QString& path) {
    const Result<QString> resolved = PackagePath::resolve(path);
    if (!resolved) return Attempt{Outcome::Refused, nullptr, resolved.error().message};
    return tryAcquireResolved(resolved.value());
}

PackageLock::Attempt PackageLock::tryAcquireResolved(const QString& packagePath) {
    const auto refused = [&](QString why) {
        return Attempt{Outcome::Refused, nullptr, std::move(why)};
    };
    const QString lockPath = lockFilePath(packagePath);
    const QString folder = QFileInfo(packagePath).absolutePath();
    for (int tries = 0; tries < 100; ++tries) {
        FileLock lock = FileLock::tryLockFile(lockPath);
        switch (lock.failure()) {
            case FileLock::Failure::None:
                break;
            case FileLock::Failure::Held: {
                if (!mayBeALockFile(lockPath)) return refused(notALockFileMessage(lockPath));
                const auto identity = identityOf(lockPath);
                const bool here = identity && HeldLockFiles::shared().contains(*identity);
                return Attempt{here ? Outcome::HeldInThisProcess : Outcome::HeldElsewhere, nullptr,
                               QString()};
            }
            case FileLock::Failure::NotALockFile:
                return refused(notALockFileMessage(lockPath));
            case FileLock::Failure::Missing:
                // Removed between the look and the open: try again.
                continue;
            case FileLock::Failure::System: {
                const int error = lock.errorCode();
                if (FileLock::isLockedElsewhere(lockPath)) {
                    if (!mayBeALockFile(lockPath)) return refused(notALockFileMessage(lockPath));
                    return Attempt{Outcome::HeldElsewhere, nullptr, QString()};
                }
                if (isReadOnlyFolder(folder, error)) {
                    return Attempt{Outcome::ReadOnlyFolder, nullptr, QString()};
                }
                if (error != EACCES && error != EPERM)
                    return refused(cannotLockMessage(lockPath, error));
                // The file of another user who shares the folder, left when that user's Quillon
                // ended without removing it: nobody holds it, and this user cannot write it. It
                // is removed under a shared lock, which keeps anyone from taking it meanwhile.
                FileLock stale = FileLock::tryShareExistingFile(lockPath);
                if (stale.failure() == FileLock::Failure::Held) {
                    if (!mayBeALockFile(lockPath)) return refused(notALockFileMessage(lockPath));
                    return Attempt{Outcome::HeldElsewhere, nullptr, QString()};
                }
                if (stale.failure() == FileLock::Failure::Missing) continue;
                if (!stale.isHeld()) return refused(cannotLockMessage(lockPath, error));
                if (!stale.isAt(lockPath)) continue;
                // Whatever else that user keeps under the name stays theirs.
                if (!holdsWhatQuillonWrites(stale.descriptor())) {
                    return refused(notALockFileMessage(lockPath));
                }
                if (::unlink(QFile::encodeName(lockPath).constData()) != 0) {
                    return refused(cannotLockMessage(lockPath, errno));
                }
                continue;
            }
        }
        // The file may have been removed by the holder that let go of it just before.
        if (!lock.isAt(lockPath)) continue;
        if (!holdsWhatQuillonWrites(lock.descriptor())) {
            return refused(notALockFileMessage(lockPath));
        }
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        // The process id is only for people who look; a lock that stands without it is whole.
        if (::ftruncate(lock.descriptor(), 0) == 0) {
            static_cast<void>(::pwrite(lock.descriptor(), pid.constData(), size_t(pid.size()), 0));
        }
        return Attempt{
            Outcome::Acquired,
            std::shared_ptr<PackageLock>(new PackageLock(packagePath, lockPath, std::move(lock))),
            QString()};
    }
    return refused(cannotLockMessage(lockPath, EBUSY));
}

}  // namespace quillon
