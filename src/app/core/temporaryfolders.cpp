#include "app/core/temporaryfolders.h"

#include "document/packagefolders.h"
#include "document/privatetemporaryfolder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace quillon {

namespace {

// Sweeps one place of the private temporary folder, reading it an entry at a time. Once the
// folder is open and checked, everything in it is reached through its descriptor and each
// folder's own, never by a path that is resolved again: renamed, or swapped for a link, while the
// sweep runs, the folder is still the one checked, and nothing outside it is touched.
int removeLeftoversIn(const QString& place, qint64 now,
                      const TemporaryFolders::SweepHook& beforeRemoving) {
    const int folder = PrivateTemporaryFolder::openFolder(place);
    if (folder < 0) return 0;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!PrivateTemporaryFolder::isFolderName(name)) continue;
        const int candidate =
            ::openat(folder, entry->d_name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (candidate < 0) continue;
        struct stat info {};
        if (::fstat(candidate, &info) != 0 || info.st_uid != ::geteuid()) {
            ::close(candidate);
            continue;
        }
        // No rule removes a folder this young, and one just made may not hold its lock yet: its
        // lock is not even looked at.
        const qint64 age = now - qint64(info.st_mtim.tv_sec);
        if (age <= TemporaryFolders::kUnlockedGraceSeconds) {
            ::close(candidate);
            continue;
        }
        // Held while the folder goes, so that no other start deals with it meanwhile.
        const FolderLock lock = FolderLock::takeAbandoned(candidate, place + u'/' + name);
        bool leftover = false;
        if (lock.isHeld()) {
            struct stat handedOut {};
            if (::fstatat(candidate, TemporaryFolders::kHandedOutFileName, &handedOut,
                          AT_SYMLINK_NOFOLLOW) == 0) {
                leftover =
                    now - qint64(handedOut.st_mtim.tv_sec) > TemporaryFolders::kHandedOutSeconds;
            } else {
                leftover = errno == ENOENT;
            }
        } else if (lock.failure() == FileLock::Failure::Missing) {
            leftover = age > TemporaryFolders::kWithoutLockSeconds;
        }
        ::close(candidate);
        if (!leftover) continue;
        if (beforeRemoving) beforeRemoving(name);
        packagefolders::removeEntryAt(folder, QByteArray(entry->d_name));
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

}  // namespace

TemporaryFolders::TemporaryFolders(QObject* parent) : QObject(parent) {}

TemporaryFolders::~TemporaryFolders() = default;

Result<QString> TemporaryFolders::makeFolder() {
    const QString title = tr("The mosaic could not be prepared");
    Result<FolderLock> made = PrivateTemporaryFolder::makeFolder();
    if (!made) return Error{title, made.error().message};
    FolderLock lock = std::move(made).value();
    const QString folder = lock.folder();
    QFile handedOut(QDir(folder).filePath(QString::fromLatin1(kHandedOutFileName)));
    if (!handedOut.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString why = handedOut.errorString();
        packagefolders::removeEntry(folder);
        return Error{
            title,
            tr("Quillon could not write in %1: %2.").arg(QDir::toNativeSeparators(folder), why)};
    }
    handedOut.close();
    m_folders.emplace(folder, std::move(lock));
    return folder;
}

void TemporaryFolders::remove(const QString& folder) {
    const auto found = m_folders.find(folder);
    if (found == m_folders.end()) return;
    // Removed while still locked: no start takes it for a leftover halfway.
    packagefolders::removeEntry(folder);
    m_folders.erase(found);
}

QStringList TemporaryFolders::folders() const {
    QStringList held;
    for (const auto& [folder, lock] : m_folders) held << folder;
    return held;
}

int TemporaryFolders::removeLeftovers(const QDateTime& now, const SweepHook& beforeRemoving) {
    int removed = 0;
    for (const QString& place : PrivateTemporaryFolder::places()) {
        removed += removeLeftoversIn(place, now.toSecsSinceEpoch(), beforeRemoving);
    }
    return removed;
}

}  // namespace quillon
