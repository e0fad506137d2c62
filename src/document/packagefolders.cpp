#include "document/packagefolders.h"

#include "base/md5.h"
#include "document/collagedocument.h"
#include "document/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace quillon::packagefolders {

namespace {

// What follows ".STEM." in the names of a save's hidden entries: "saving-" or "old-", a
// 32-digit id and, for their lock files, ".lock".
constexpr qsizetype kIdLength = 32;
constexpr char kLockSuffix[] = ".lock";
constexpr qsizetype kLongestSiblingSuffix =
    qsizetype(sizeof ".saving-") - 1 + kIdLength + qsizetype(sizeof kLockSuffix) - 1;

// The hidden entries saves of the package at packageName leave beside it: the new package while
// it is written (".NAME.saving-ID"), the old one while it is replaced where folders cannot be
// exchanged (".NAME.old-ID"), and the lock files of either (".NAME.saving-ID.lock").
struct Leftovers {
    QStringList saving;
    QStringList old;
    QStringList lockFiles;
};

Leftovers leftoversBeside(const QString& parent, const QString& packageName) {
    Leftovers leftovers;
    const QString prefix = u'.' + hiddenStem(parent, packageName, kLongestSiblingSuffix) + u'.';
    // The folder may hold many entries: they are read one at a time.
    DIR* listing = ::opendir(QFile::encodeName(parent).constData());
    if (!listing) return leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(prefix)) continue;
        QStringView rest = QStringView(name).sliced(prefix.size());
        const bool lockFile = rest.endsWith(QLatin1StringView(kLockSuffix));
        if (lockFile) rest.chop(qsizetype(sizeof kLockSuffix) - 1);
        QStringList* kind = nullptr;
        if (rest.startsWith(u"saving-") && isId(rest.sliced(7))) {
            kind = &leftovers.saving;
        } else if (rest.startsWith(u"old-") && isId(rest.sliced(4))) {
            kind = &leftovers.old;
        }
        if (!kind) continue;
        (lockFile ? leftovers.lockFiles : *kind).append(parent + u'/' + name);
    }
    ::closedir(listing);
    return leftovers;
}

qint64 modificationTime(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// A file name no file system refuses: no separator, not a special name, and short enough to take
// a number (" 12") and still fit the common limit of 255 bytes.
QString usableFileName(QString name) {
    name.replace(u'/', u'_');
    name.remove(QChar(0));
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("picture");
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > 240) {
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    }
    if (base.isEmpty()) base = QStringLiteral("picture");
    return base + suffix.left(16);
}

// Removes the entry name of the folder open as parent, and all it holds, links not followed. A
// package holds a few thousand files: the folder's own listing tells which entries are folders,
// so nothing is looked at twice.
void removeTree(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* child = ::readdir(listing)) {
        if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0) {
            continue;
        }
        if (child->d_type == DT_DIR) {
            removeTree(folder, child->d_name);
        } else if (::unlinkat(folder, child->d_name, 0) != 0 && errno == EISDIR) {
            removeTree(folder, child->d_name);
        }
    }
    ::closedir(listing);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

EntryKind entryKind(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return EntryKind::Missing;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool hasPackageName(const QString& path) {
    return QFileInfo(path).fileName().endsWith(
        u'.' + QLatin1StringView(CollageDocument::packageExtension), Qt::CaseInsensitive);
}

int syncFolder(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    // The file system cannot sync a folder.
    if (error == EINVAL || error == EROFS || error == EOPNOTSUPP) error = 0;
    return error;
}

int syncFolderOf(const QString& folder, int entry) {
    const int error = syncFolder(folder);
    if (error != EACCES && error != EPERM) return error;
    // An fsync needs a descriptor open for reading (one of O_PATH is refused), and the folder
    // cannot be read: the entry's own descriptor reaches its file system, whose sync takes the
    // folder's new entries to the disk with everything else.
    return ::syncfs(entry) == 0 ? 0 : errno;
}

QString hiddenStem(const QString& parent, const QString& packageName, qsizetype suffixBytes) {
    long limit = ::pathconf(QFile::encodeName(parent).constData(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    // The leading dot, the stem, then the suffix.
    const qsizetype room = qsizetype(limit) - 1 - suffixBytes;
    if (packageName.toUtf8().size() <= room) return packageName;
    // "~" and 16 digits of the whole name's hash tell shortened names apart.
    const QString hash = u'~' + md5HexString(packageName.toUtf8()).left(16).toLower();
    QString start = packageName;
    while (!start.isEmpty() && (start + hash).toUtf8().size() > room) {
        start.chop(start.size() >= 2 && start.back().isLowSurrogate() ? 2 : 1);
    }
    return start + hash;
}

QString newId() { return QUuid::createUuid().toString(QUuid::Id128); }

bool isId(QStringView text) {
    return text.size() == kIdLength && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString siblingPath(const QString& parent, const QString& packageName, const char* purpose) {
    const QString stem = hiddenStem(parent, packageName, kLongestSiblingSuffix);
    for (;;) {
        const QString path = parent + QStringLiteral("/.") + stem + u'.' +
                             QLatin1StringView(purpose) + u'-' + newId();
        if (entryKind(path) == EntryKind::Missing &&
            entryKind(lockPathOf(path)) == EntryKind::Missing) {
            return path;
        }
    }
}

QString lockPathOf(const QString& siblingPath) {
    return siblingPath + QLatin1StringView(kLockSuffix);
}

void removeEntry(const QString& path) {
    const QFileInfo entry(path);
    const int parent = ::open(QFile::encodeName(entry.absolutePath()).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    removeTree(parent, QFile::encodeName(entry.fileName()).constData());
    ::close(parent);
}

void removeEntryAt(int folder, const QByteArray& name) { removeTree(folder, name.constData()); }

int exchangeEntries(const QString& first, const QString& second) {
    if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                    QFile::encodeName(second).constData(), RENAME_EXCHANGE) == 0) {
        return 0;
    }
    return errno;
}

bool exchangeUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool repairInterruptedSaves(const QString& targetPath) {
    const QFileInfo target(targetPath);
    const QString parent = target.absolutePath();
    const Leftovers leftovers = leftoversBeside(parent, target.fileName());
    // Only what nobody writes any more is touched: a writer makes the lock file before its
    // folder and removes it after, so a folder whose lock file is free or missing is abandoned.
    // Each lock is held until its folder is dealt with, so that no writer can take it up
    // meanwhile.
    struct Abandoned {
        QString path;
        FileLock lock;
    };
    std::vector<Abandoned> abandoned;
    for (const QString& path : leftovers.saving + leftovers.old) {
        FileLock lock = FileLock::tryLockExistingFile(lockPathOf(path));
        if (lock.isHeld() || lock.failure() == FileLock::Failure::Missing) {
            abandoned.push_back({path, std::move(lock)});
        }
    }
    bool putBack = false;
    if (entryKind(targetPath) == EntryKind::Missing) {
        auto newest = abandoned.end();
        for (auto it = abandoned.begin(); it != abandoned.end(); ++it) {
            if (!leftovers.old.contains(it->path) || entryKind(it->path) != EntryKind::Folder) {
                continue;
            }
            if (newest == abandoned.end() ||
                modificationTime(it->path) > modificationTime(newest->path)) {
                newest = it;
            }
        }
        if (newest != abandoned.end() && ::rename(QFile::encodeName(newest->path).constData(),
                                                  QFile::encodeName(targetPath).constData()) == 0) {
            static_cast<void>(syncFolder(parent));
            newest->lock.removeAndRelease(lockPathOf(newest->path));
            abandoned.erase(newest);
            putBack = true;
        }
    }
    for (Abandoned& leftover : abandoned) {
        removeEntry(leftover.path);
        leftover.lock.removeAndRelease(lockPathOf(leftover.path));
    }
    // Lock files whose folder is gone: a writer that stopped between the two.
    for (const QString& lockPath : leftovers.lockFiles) {
        const QString folder = lockPath.chopped(qsizetype(sizeof kLockSuffix) - 1);
        FileLock lock = FileLock::tryLockExistingFile(lockPath);
        if (lock.isHeld() && entryKind(folder) == EntryKind::Missing) {
            lock.removeAndRelease(lockPath);
        }
    }
    return putBack;
}

QString uniqueFileName(const QString& preferred, QSet<QString>& taken) {
    const QString name = usableFileName(preferred);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    for (int number = 2; taken.contains(candidate.toCaseFolded()); ++number) {
        candidate = base + u' ' + QString::number(number) + suffix;
    }
    taken.insert(candidate.toCaseFolded());
    return candidate;
}

}  // namespace quillon::packagefolders
