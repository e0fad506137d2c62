#pragma once

#include "document/filelock.h"

#include <QString>

#include <memory>

namespace quillon {

// The mark by which one process at a time owns a project package: a lock on the hidden file
// ".NAME.lock" beside the package (beside it rather than in it, so that it stays put while a save
// exchanges the package folder). The holder writes its process id into the file; the file goes
// when the holder lets go. Documents share one PackageLock when they stand for the same opening
// (a document read again from its own package keeps the lock of the one it replaces).
class PackageLock {
public:
    enum class Outcome {
        Acquired,
        // Another open file of this process holds it: another document of this process.
        HeldInThisProcess,
        // Another process holds it.
        HeldElsewhere,
        // No lock can be made beside the package (a read-only folder, say): nobody can save there
        // either, so the package is used without one.
        Unavailable,
    };
    struct Attempt {
        Outcome outcome = Outcome::Unavailable;
        std::shared_ptr<PackageLock> lock;
    };

    // Takes the lock of the package at packagePath (an absolute, clean path) without waiting.
    [[nodiscard]] static Attempt tryAcquire(const QString& packagePath);
    // ".NAME.lock" beside the package.
    [[nodiscard]] static QString lockFilePath(const QString& packagePath);

    ~PackageLock();
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

    [[nodiscard]] const QString& packagePath() const { return m_packagePath; }

    // Makes sure the lock still stands before the package is written: a lock file that someone
    // removed no longer keeps anybody out, so a new one is made and locked. False when another
    // holder took the package meanwhile.
    [[nodiscard]] bool reassert();

private:
    PackageLock(QString packagePath, QString lockPath, FileLock lock);

    QString m_packagePath;
    QString m_lockPath;
    FileLock m_lock;
};

}  // namespace quillon
