#include "document/packagefolders.h"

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

// The hidden folders saves of the package at packageName leave beside it: the new package while
// it is written (".NAME.saving-ID"), and the old one while it is replaced where folders cannot be
// exchanged (".NAME.old-ID").
struct Leftovers {
    QStringList saving;
    QStringList old;
};

Leftovers leftoversBeside(const QString& parent, const QString& packageName) {
    Leftovers leftovers;
    const QString prefix = u'.' + packageName + u'.';
    const QStringList names = QDir(parent).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const auto isId = [](QStringView text) {
        return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
                   return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
               });
    };
    for (const QString& name : names) {
        if (!name.startsWith(prefix)) continue;
        const QStringView rest = QStringView(name).sliced(prefix.size());
        if (rest.startsWith(u"saving-") && isId(rest.sliced(7))) {
            leftovers.saving.append(parent + u'/' + name);
        } else if (rest.startsWith(u"old-") && isId(rest.sliced(4))) {
            leftovers.old.append(parent + u'/' + name);
        }
    }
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

void syncFolder(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

QString siblingPath(const QString& parent, const QString& packageName, const char* purpose) {
    for (;;) {
        const QString path = parent + QStringLiteral("/.") + packageName + u'.' +
                             QLatin1StringView(purpose) + u'-' +
                             QUuid::createUuid().toString(QUuid::Id128);
        if (entryKind(path) == EntryKind::Missing) return path;
    }
}

void removeEntry(const QString& path) {
    const QFileInfo entry(path);
    const int parent = ::open(QFile::encodeName(entry.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    removeTree(parent, QFile::encodeName(entry.fileName()).constData());
    ::close(parent);
}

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
    // Only what nobody writes any more is touched: each lock is held until its folder is dealt
    // with, so that no writer can take it up meanwhile.
    std::vector<std::pair<QString, FileLock>> abandoned;
    for (const QString& path : leftovers.saving + leftovers.old) {
        if (entryKind(path) != EntryKind::Folder) {
            abandoned.emplace_back(path, FileLock());
            continue;
        }
        FileLock lock = FileLock::tryLockFolder(path);
        if (lock.isHeld()) abandoned.emplace_back(path, std::move(lock));
    }
    bool putBack = false;
    if (entryKind(targetPath) == EntryKind::Missing) {
        auto newest = abandoned.end();
        for (auto it = abandoned.begin(); it != abandoned.end(); ++it) {
            if (!leftovers.old.contains(it->first) || !it->second.isHeld()) continue;
            if (newest == abandoned.end() ||
                modificationTime(it->first) > modificationTime(newest->first)) {
                newest = it;
            }
        }
        if (newest != abandoned.end() && ::rename(QFile::encodeName(newest->first).constData(),
                                                  QFile::encodeName(targetPath).constData()) == 0) {
            syncFolder(parent);
            abandoned.erase(newest);
            putBack = true;
        }
    }
    for (const auto& [path, lock] : abandoned) removeEntry(path);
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
