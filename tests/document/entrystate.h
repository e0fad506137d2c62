#pragma once

// What tells one state of a file-system entry, or of a folder tree, from another: for the tests
// that check that what a refused or failed step met was left exactly as it was.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace quillon {

// All that the file at path holds; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry at path, not followed: kind and mode, links, inode, size, modification time, and
// what a file holds or where a link leads; "missing" when nothing is there.
inline QString entryState(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("missing");
    QString state = QStringLiteral("mode %1 links %2 inode %3 size %4 time %5.%6")
                        .arg(info.st_mode, 0, 8)
                        .arg(info.st_nlink)
                        .arg(info.st_ino)
                        .arg(info.st_size)
                        .arg(info.st_mtim.tv_sec)
                        .arg(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) {
        state +=
            u' ' + QString::fromLatin1(
                       QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5).toHex());
    } else if (S_ISLNK(info.st_mode)) {
        state += u' ' + QFile::symLinkTarget(path);
    }
    return state;
}

// The state of root and of every entry under it, each after its path, links not followed; a
// folder this user cannot read says so.
inline QStringList treeState(const QString& root) {
    QStringList state;
    const std::function<void(const QString&)> visit = [&](const QString& path) {
        state << path + u' ' + entryState(path);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return;
        }
        const QDir folder(path);
        const QStringList names = folder.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (names.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) != 0) {
            state << path + QStringLiteral(" unreadable");
        }
        for (const QString& name : names) visit(folder.filePath(name));
    };
    visit(root);
    return state;
}

}  // namespace quillon
