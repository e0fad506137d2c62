#pragma once

#include "document/filelock.h"

#include <QString>

#include <memory>

namespace quillon {

// The mark by which one process at a time owns a project package: a lock on the hidden file
// ".NAME.lock" beside the package (beside it rather than in it, so that it stays put while a save
// exchanges the package folder; a name too long for the folder's file system is shortened). The
// holder writes its process id into the file for whoever looks; the file goes when the holder lets
// go. Documents share one PackageLock when they stand for the same opening (a document read again
// from its own package keeps the lock of the one it replaces).
//
// The lock file is only ever a regular file that Quillon made: anything else found at its path
// (a link, a folder, a FIFO, a device, a file with a second name or with other contents, also one
// of another user that this user cannot write) is left exactly as it is and the package is
// refused, with a message that names the file.
class PackageLock {
public:
    enum class Outcome {
        Acquired,
        // Another document of this process holds it.
        HeldInThisProcess,
        // Another process holds it.
        HeldElsewhere,
        // Nothing can be made in the package's folder (it is read-only to this user, or on a
        // read-only disk): nobody can save there either, so the package is used without a lock.
        ReadOnlyFolder,
        // Something keeps the lock from being taken; refusal says what, for the user.
        Refused,
    };
    struct Attempt {
        Outcome outcome = Outcome::Refused;
        std::shared_ptr<PackageLock> lock;
        QString refusal;
    };

    // Takes the lock of the package at packagePath without waiting. The lock is the real
    // package's (PackagePath::resolve), beside it, so that every spelling of one package (a link
    // to it, "..", a trailing slash) meets the same lock, in this process and in others; a link
    // that leads nowhere is refused.
    [[nodiscard]] static Attempt tryAcquire(const QString& packagePath);
    // The same for a path that PackagePath::resolve answered already, for a caller that works on
    // the real package itself: resolved a second time, a link changed meanwhile would have the
    // caller lock one package and read or write another.
    [[nodiscard]] static Attempt tryAcquireResolved(const QString& packagePath);
    // ".NAME.lock" beside the package at packagePath (a real package's path).
    [[nodiscard]] static QString lockFilePath(const QString& packagePath);

    ~PackageLock();
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

    // The real package's path.
    [[nodiscard]] const QString& packagePath() const { return m_packagePath; }

    // Makes sure the lock still stands before the package is written: a lock file that someone
    // removed no longer keeps anybody out, so a new one is made and locked. Acquired when this
    // object holds the lock (again); otherwise what keeps it from doing so.
    [[nodiscard]] Attempt reassert();

private:
    PackageLock(QString packagePath, QString lockPath, FileLock lock);

    QString m_packagePath;
    QString m_lockPath;
    FileLock m_lock;
};

}  // namespace quillon
