/*
 * Finds or makes one private per-user folder for temporary files, and makes uniquely named, locked
 * folders inside it. path() tries places() in order, and moves on to the cache folder only when
 * the first name exists but fails the check; any other failure is reported as it is. use() creates
 * a place with mode 0700 and then checks what the name really holds, so an existing folder is
 * accepted only when it is this user's, is no link and is closed to everyone else. makeFolder()
 * calls path() afresh on every call, and openFolder() repeats the same check on an open
 * descriptor.
 */
#include "document/privatetemporaryfolder.h"

#include "document/packagefolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PrivateTemporaryFolder", text); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Needs a directory owned by the effective user, with no group or other bits and all three owner
// bits: 0700 passes, while 0755 (others may enter) and 0600 (owner cannot enter) fail.
bool isPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && (info.st_mode & S_IRWXU) == S_IRWXU;
}

// What using a place as the folder came to: 0 when it is the folder, kTaken when something
// else has its name, or why it could not be made.
constexpr int kTaken = -1;

// EEXIST is let through so that an existing entry is checked rather than refused. lstat judges a
// symbolic link as itself, so it fails S_ISDIR. kTaken is -1, which no errno value can equal.
int use(const QString& place) {
    const QByteArray name = QFile::encodeName(place);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST) return errno;
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) return errno;
    return isPrivate(info) ? 0 : kTaken;
}

QString whyNot(int outcome) {
    return outcome == kTaken ? tr("it is not a folder that only you can use")
                             : qt_error_string(outcome);
}

}  // namespace

QStringList PrivateTemporaryFolder::places() {
    // With uid 1000 and a temporary path of /tmp, this gives /tmp/quillon-1000.
    QStringList places{QDir::tempPath() + u'/' + QLatin1StringView(kNamePrefix) +
                       QString::number(::geteuid())};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The cache place is offered only when Qt knows a writable cache location, so the list may
    // hold one entry.
    if (!cache.isEmpty()) places << cache + QStringLiteral("/quillon/temporary");
    return places;
}

Result<QString> PrivateTemporaryFolder::path() {
    const QStringList candidates = places();
    const QString& preferred = candidates.front();
    const int outcome = use(preferred);
    if (outcome == 0) return preferred;
    const QString title = tr("The temporary folder could not be made");
    // Only a name that someone else holds sends the folder elsewhere: when the system's temporary
    // folder itself cannot be written, that is what the user learns.
    if (outcome != kTaken) {
        return Error{title, tr("Quillon could not make its temporary folder %1: %2.")
                                .arg(shown(preferred), qt_error_string(outcome))};
    }
    if (candidates.size() < 2) {
        return Error{title, tr("Quillon cannot use %1 for its temporary files: %2.")
                                .arg(shown(preferred), whyNot(kTaken))};
    }
    const QString& fallback = candidates[1];
    // Makes the parents (the "quillon" folder in the cache) so that the single mkdir in use() can
    // succeed; a failure here is left for use() to report.
    QDir().mkpath(QFileInfo(fallback).absolutePath());
    const int fallbackOutcome = use(fallback);
    if (fallbackOutcome == 0) return fallback;
    return Error{title, tr("Quillon cannot use %1 for its temporary files (%2), nor %3 (%4).")
                            .arg(shown(preferred), whyNot(kTaken), shown(fallback),
                                 whyNot(fallbackOutcome))};
}

int PrivateTemporaryFolder::openFolder(const QString& place) {
    // O_NOFOLLOW refuses a link as the last component, and fstat checks the very object that was
    // opened, so nothing can be swapped in between the check and the use.
    const int descriptor = ::open(QFile::encodeName(place).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !isPrivate(info)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

Result<FolderLock> PrivateTemporaryFolder::makeFolder() {
    Result<QString> place = path();
    if (!place) return place.error();
    const QString title = tr("The temporary folder could not be made");
    QString folder;
    int made = 0;
    // A name that is already taken only draws a new id; any other mkdir error ends the loop.
    do {
        folder =
            place.value() + u'/' + QLatin1StringView(kFolderNamePrefix) + packagefolders::newId();
        made = ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    } while (made != 0 && errno == EEXIST);
    if (made != 0) {
        // errno is saved at once because the translation and formatting calls that follow may
        // change it.
        const int error = errno;
        return Error{title, tr("Quillon could not make a folder in %1: %2.")
                                .arg(shown(place.value()), qt_error_string(error))};
    }
    FolderLock lock(folder);
    if (lock.isHeld()) return lock;
    // Unlocked, the folder would be taken for a leftover by the next start.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0) packagefolders::removeEntry(folder);
    return Error{title, tr("Quillon could not lock its temporary folder %1: %2.")
                            .arg(shown(folder), lock.failureText())};
}

bool PrivateTemporaryFolder::isFolderName(QStringView name) {
    const QLatin1StringView prefix(kFolderNamePrefix);
    // The rest of the name after the prefix must pass packagefolders::isId, so "folder-" alone or
    // with extra text is refused.
    return name.startsWith(prefix) && packagefolders::isId(name.sliced(prefix.size()));
}

}  // namespace quillon
