#include "app/core/temporaryfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

namespace quillon {

TemporaryFolders::TemporaryFolders(QObject* parent) : QObject(parent) {}

TemporaryFolders::~TemporaryFolders() = default;

Result<QString> TemporaryFolders::makeFolder() {
    const QString folder = QDir(QDir::tempPath())
                               .filePath(QString::fromLatin1(kNamePrefix) +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
    const Error failed{tr("The mosaic could not be prepared"),
                       tr("Quillon could not make a folder in %1 for the picture.")
                           .arg(QDir::toNativeSeparators(QDir::tempPath()))};
    // mkdir, not mkpath: a folder that exists already is not ours.
    if (!QDir().mkdir(folder)) return failed;
    FolderLock lock(folder);
    QFile handedOut(QDir(folder).filePath(QString::fromLatin1(kHandedOutFileName)));
    if (!lock.isHeld() || !handedOut.open(QIODevice::WriteOnly)) {
        QDir(folder).removeRecursively();
        return failed;
    }
    handedOut.close();
    m_folders.emplace(folder, std::move(lock));
    return folder;
}

void TemporaryFolders::remove(const QString& folder) {
    if (m_folders.erase(folder) > 0) QDir(folder).removeRecursively();
}

QStringList TemporaryFolders::folders() const {
    QStringList held;
    for (const auto& [folder, lock] : m_folders) held << folder;
    return held;
}

int TemporaryFolders::removeLeftovers(const QString& root, const QDateTime& now) {
    const auto olderThan = [&now](const QFileInfo& info, qint64 seconds) {
        return info.lastModified().secsTo(now) > seconds;
    };
    int removed = 0;
    const QFileInfoList entries =
        QDir(root).entryInfoList({QString::fromLatin1(kNamePrefix) + QLatin1Char('*')},
                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Only this user's own folders, never through a link.
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != ::getuid()) continue;
        const QString folder = entry.absoluteFilePath();
        bool leftover = false;
        switch (FolderLock::stateOf(folder)) {
            case FolderLock::State::Held:
                break;
            case FolderLock::State::None:
                leftover = olderThan(entry, kWithoutLockSeconds);
                break;
            case FolderLock::State::Free: {
                const QFileInfo handedOut(
                    QDir(folder).filePath(QString::fromLatin1(kHandedOutFileName)));
                leftover = handedOut.exists() ? olderThan(handedOut, kHandedOutSeconds)
                                              : olderThan(entry, kUnlockedGraceSeconds);
                break;
            }
        }
        if (leftover && QDir(folder).removeRecursively()) ++removed;
    }
    return removed;
}

}  // namespace quillon
