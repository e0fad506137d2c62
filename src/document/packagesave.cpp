#include "document/packagesave.h"

#include "base/programmererror.h"
#include "base/regularfile.h"
#include "document/collagedocument.h"
#include "document/filelock.h"
#include "document/packagefolders.h"
#include "document/packagelock.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "model/collage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

namespace quillon {

using namespace packagefolders;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CollageDocument", text); }

// Pictures are copied a piece of this size at a time.
constexpr qint64 kCopyChunkSize = qint64(1) * 1024 * 1024;

QString systemReason(int error) { return qt_error_string(error); }

QString cannotWrite(const QString& name, int error) {
    return tr("\u201C%1\u201D could not be written (%2)").arg(name, systemReason(error));
}

Error saveFailure(const QString& reason) {
    return Error{QString(), CollageDocument::couldNotSaveMessage(reason)};
}

Error designTooLargeError(qint64 maximumFileSize) {
    return saveFailure(tr("this mosaic has too many cells to be saved as a project: its design "
                          "would take more than the %1 MB a project can hold. Use fewer rows or "
                          "a pattern of larger cells, then save again")
                           .arg(maximumFileSize / (1024 * 1024)));
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Writes a new file from the source, a piece at a time; 0 or the error. Durability comes later,
// for all new files at once.
int writeNewFile(const QString& path, QIODevice& source) {
    const int descriptor =
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno;
    const auto failed = [&](int error) {
        ::close(descriptor);
        return error;
    };
    QByteArray chunk(static_cast<qsizetype>(kCopyChunkSize), Qt::Uninitialized);
    // A source that grows meanwhile is copied as far as it reached when it was opened.
    for (qint64 left = source.size(); left > 0;) {
        const qint64 count = source.read(chunk.data(), std::min<qint64>(chunk.size(), left));
        if (count <= 0) return failed(EIO);
        left -= count;
        for (qint64 written = 0; written < count;) {
            const ssize_t step = ::write(descriptor, chunk.constData() + written,
                                         static_cast<size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR) continue;
                return failed(errno);
            }
            written += step;
        }
    }
    // A full disk or a failing device may only show at close.
    if (::close(descriptor) != 0) return errno;
    return 0;
}

// The parts one after another, written from where they are.
int writeNewFile(const QString& path, const QList<QByteArray>& parts) {
    const int descriptor =
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return errno;
    for (const QByteArray& part : parts) {
        for (qsizetype written = 0; written < part.size();) {
            const ssize_t step = ::write(descriptor, part.constData() + written,
                                         static_cast<size_t>(std::min<qsizetype>(
                                             part.size() - written, qsizetype(kCopyChunkSize))));
            if (step < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                ::close(descriptor);
                return error;
            }
            written += step;
        }
    }
    // A full disk or a failing device may only show at close.
    if (::close(descriptor) != 0) return errno;
    return 0;
}

int writeNewFile(const QString& path, const QByteArray& bytes) {
    return writeNewFile(path, QList<QByteArray>{bytes});
}

std::optional<std::unique_ptr<QFile>> openSource(const QString& path) {
    Result<std::unique_ptr<QFile>> opened =
        PictureDecoder::openFile(path, PictureDecoder::Links::Refuse);
    if (!opened) return std::nullopt;
    return std::move(opened).value();
}

// The same file under a second name, without a byte copied: 0 or the error. A link never
// follows a symbolic link, so a package entry swapped for one is not carried through it.
int linkFile(const QString& source, const QString& target) {
    return ::link(encoded(source).constData(), encoded(target).constData()) == 0 ? 0 : errno;
}

int syncFile(const QString& path) {
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

// Removes a folder the save made unless the save went through.
class FolderCleanup {
public:
    explicit FolderCleanup(QString path) : m_path(std::move(path)) {}
    ~FolderCleanup() {
        if (!m_path.isEmpty()) removeEntry(m_path);
    }
    FolderCleanup(const FolderCleanup&) = delete;
    FolderCleanup& operator=(const FolderCleanup&) = delete;
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// Makes the hidden folder the new package is written into, holding its lock: a repair that runs
// meanwhile (another document's open or save) leaves it alone. A folder that a repair took
// between its making and its locking is given up for another.
std::optional<std::pair<QString, FileLock>> makeStagingFolder(const QString& parent,
                                                              const QString& packageName,
                                                              int& error) {
    for (int tries = 0; tries < 16; ++tries) {
        const QString path = siblingPath(parent, packageName, "saving");
        if (::mkdir(encoded(path).constData(), 0777) != 0) {
            error = errno;
            return std::nullopt;
        }
        FileLock lock = FileLock::tryLockFolder(path);
        struct stat held {};
        if (lock.isHeld() && ::fstat(lock.descriptor(), &held) == 0 && held.st_nlink > 0) {
            return std::make_pair(path, std::move(lock));
        }
    }
    error = EBUSY;
    return std::nullopt;
}

}  // namespace

PackageSave::PackageSave() = default;
PackageSave::~PackageSave() = default;

PackageSave::StepAnswer PackageSave::ask(Step step) const {
    return m_hook ? m_hook(step) : StepAnswer::GoOn;
}

void PackageSave::write() {
    if (m_written) throw ProgrammerError("a package save is written once");
    m_written = true;
    // A design the reader would refuse is not written: the project could never be opened again.
    const qint64 maximumPayload = m_maximumDesignFileSize - WorkWithFileFormat::headerLength;
    if (m_collage) {
        Result<QByteArray> json = m_collage->jsonStringNSData(maximumPayload);
        m_collage.reset();
        if (!json) {
            m_status = json.error();
            return;
        }
        m_designHeader = WorkWithFileFormat::headerForPayload(json.value());
        m_designFileData = std::move(json).value();
    }
    if (m_designHeader.size() + m_designFileData.size() > m_maximumDesignFileSize) {
        m_status = designTooLargeError(m_maximumDesignFileSize);
        return;
    }
    m_status = run();
}

Status PackageSave::run() {
    const QFileInfo target(m_targetPath);
    const QString parent = target.absolutePath();
    const QString packageName = target.fileName();
    const Error interrupted = saveFailure(tr("the save was interrupted"));

    // What an earlier save left behind goes first; an old package it left aside comes back, to
    // be replaced like any other.
    static_cast<void>(repairInterruptedSaves(m_targetPath));

    int stagingError = 0;
    std::optional<std::pair<QString, FileLock>> staging =
        makeStagingFolder(parent, packageName, stagingError);
    if (!staging) {
        return saveFailure(tr("the folder \u201C%1\u201D cannot be written to (%2)")
                               .arg(QDir::toNativeSeparators(parent), systemReason(stagingError)));
    }
    const QString newPath = staging->first;
    FolderCleanup newPackage(newPath);
    // Before the new package is in place: Fail undoes the save, Crash leaves everything.
    const auto stopsBefore = [&](Step step) -> std::optional<Status> {
        switch (ask(step)) {
            case StepAnswer::GoOn:
                return std::nullopt;
            case StepAnswer::Fail:
                return Status(interrupted);
            case StepAnswer::Crash:
                newPackage.release();
                return Status(interrupted);
        }
        return std::nullopt;
    };
    if (auto stop = stopsBefore(Step::StagingFolderMade)) return *stop;

    const QString imagesName = QLatin1StringView(CollageDocument::imagesFolderName);
    const QString imagesPath = newPath + u'/' + imagesName;
    if (::mkdir(encoded(imagesPath).constData(), 0777) != 0) {
        return saveFailure(cannotWrite(imagesName, errno));
    }
    if (auto stop = stopsBefore(Step::ImagesFolderMade)) return *stop;

    // The files whose bytes may not be on the disk yet: all but those carried over.
    QStringList unsynced;
    for (const Picture& picture : m_pictures) {
        const QString path = imagesPath + u'/' + picture.name;
        const QString shownName = imagesName + u'/' + picture.name;
        if (picture.sourcePath.isEmpty()) {
            if (const int error = writeNewFile(path, picture.bytes); error != 0) {
                return saveFailure(cannotWrite(shownName, error));
            }
            unsynced.append(path);
        } else if (picture.linkable && linkFile(picture.sourcePath, path) == 0) {
            if (!picture.carried) unsynced.append(path);
        } else {
            // Across file systems, or where links are not allowed: byte for byte.
            std::optional<std::unique_ptr<QFile>> source = openSource(picture.sourcePath);
            if (!source) {
                return saveFailure(
                    tr("the picture \u201C%1\u201D could not be read").arg(picture.name));
            }
            if (const int error = writeNewFile(path, **source); error != 0) {
                return saveFailure(cannotWrite(shownName, error));
            }
            unsynced.append(path);
        }
        if (auto stop = stopsBefore(Step::PictureWritten)) return *stop;
    }
    if (auto stop = stopsBefore(Step::PicturesWritten)) return *stop;

    const QString designName = QLatin1StringView(CollageDocument::designFileName);
    const QString designPath = newPath + u'/' + designName;
    if (const int error = writeNewFile(designPath, {m_designHeader, m_designFileData});
        error != 0) {
        return saveFailure(cannotWrite(designName, error));
    }
    unsynced.append(designPath);
    if (auto stop = stopsBefore(Step::DesignWritten)) return *stop;

    // The whole new package is made durable before it replaces anything: a few new files one by
    // one, many at once by syncing their file system, and the folders that name them.
    if (unsynced.size() <= filesSyncedOneByOne) {
        for (const QString& path : unsynced) {
            if (const int error = syncFile(path); error != 0) {
                return saveFailure(cannotWrite(QFileInfo(path).fileName(), error));
            }
        }
        syncFolder(imagesPath);
        syncFolder(newPath);
    } else if (::syncfs(staging->second.descriptor()) != 0) {
        return saveFailure(cannotWrite(packageName, errno));
    }
    if (auto stop = stopsBefore(Step::PackageSynced)) return *stop;

    // Pictures whose files go with the package being given up, and which the new one does not
    // keep, are carried out first: an undo may bring them back into use.
    for (Kept& kept : m_kept) {
        if (!kept.copyPath.isEmpty() && linkFile(kept.sourcePath, kept.copyPath) == 0) {
            kept.done = true;
            continue;
        }
        std::optional<std::unique_ptr<QFile>> source = openSource(kept.sourcePath);
        if (source && !kept.copyPath.isEmpty() && writeNewFile(kept.copyPath, **source) == 0) {
            kept.done = true;
            continue;
        }
        if (!kept.copyPath.isEmpty()) QFile::remove(kept.copyPath);
        source = openSource(kept.sourcePath);
        if (!source) {
            return saveFailure(tr("the picture \u201C%1\u201D could not be kept")
                                   .arg(QFileInfo(kept.sourcePath).fileName()));
        }
        kept.bytes = (*source)->readAll();
        kept.copyPath.clear();
        kept.done = true;
    }

    const auto placed = [&] {
        newPackage.release();
        m_placed = true;
        syncFolder(parent);
    };
    // After that the save has gone through: Fail only keeps the old package from being removed
    // (the next open or save removes it), Crash leaves it as well.
    const auto finish = [&](Step step, const QString& oldPackage) -> Status {
        switch (ask(step)) {
            case StepAnswer::GoOn:
                break;
            case StepAnswer::Fail:
                return Status();
            case StepAnswer::Crash:
                return interrupted;
        }
        if (oldPackage.isEmpty()) return Status();
        // An old package that cannot be removed costs space, not the save.
        removeEntry(oldPackage);
        return ask(Step::OldPackageRemoved) == StepAnswer::Crash ? Status(interrupted) : Status();
    };
    const auto cannotReplace = [&](int error) {
        return saveFailure(
            tr("\u201C%1\u201D could not be replaced (%2)").arg(packageName, systemReason(error)));
    };
    const auto moveIn = [&] {
        return ::rename(encoded(newPath).constData(), encoded(m_targetPath).constData()) == 0
                   ? 0
                   : errno;
    };

    if (entryKind(m_targetPath) == EntryKind::Missing) {
        if (const int error = moveIn(); error != 0) return cannotReplace(error);
        placed();
        return finish(Step::NewPackageMovedIn, QString());
    }

    // One step exchanges the packages: the path holds the old or the new one at every moment.
    const int exchangeError =
        m_folderExchangeUsed ? exchangeEntries(newPath, m_targetPath) : EINVAL;
    if (exchangeError == 0) {
        placed();
        return finish(Step::PackagesExchanged, newPath);
    }
    if (!exchangeUnsupported(exchangeError)) return cannotReplace(exchangeError);

    // Where folders cannot be exchanged, the old package steps aside under a name of its own, so
    // that it can come back should the new one fail to move in (or at the next open, should the
    // program stop in between); a rename within one folder is all or nothing. Its lock goes with
    // it, so that no repair puts it back while this save runs.
    const FileLock oldLock = FileLock::tryLockFolder(m_targetPath);
    const QString oldPath = siblingPath(parent, packageName, "old");
    const auto putBack = [&](Error error) {
        if (::rename(encoded(oldPath).constData(), encoded(m_targetPath).constData()) != 0) {
            error.message += u' ' + tr("The previous version of the project is kept as "
                                       "\u201C%1\u201D.")
                                        .arg(QDir::toNativeSeparators(oldPath));
        }
        return error;
    };
    if (::rename(encoded(m_targetPath).constData(), encoded(oldPath).constData()) != 0) {
        return cannotReplace(errno);
    }
    switch (ask(Step::OldPackageMovedAside)) {
        case StepAnswer::GoOn:
            break;
        case StepAnswer::Fail:
            return putBack(interrupted);
        case StepAnswer::Crash:
            newPackage.release();
            return interrupted;
    }
    if (const int error = moveIn(); error != 0) return putBack(cannotReplace(error));
    placed();
    return finish(Step::NewPackageMovedIn, oldPath);
}

}  // namespace quillon
