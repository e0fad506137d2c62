#include "document/packagesave.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "base/regularfile.h"
#include "document/collagedocument.h"
#include "document/filelock.h"
#include "document/packagefolders.h"
#include "document/packagelock.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "model/collage.h"
#include "mosaic/collagefactory.h"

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

// Why reading the design file back would take more than the parse budget; none when it would
// not. The file's bytes are parsed as the reader parses them, the only way to know it of bytes.
std::optional<Error> parseBudgetRefusal(const QByteArray& designFile, quint64 parseBudget) {
    const std::optional<WorkWithFileFormat::PayloadRange> range =
        WorkWithFileFormat::payloadRange(designFile);
    // No reader reads it at all: that is not a matter of its size.
    if (!range) return std::nullopt;
    // A payload that runs to the end of the file ends where the file's bytes are terminated.
    const QByteArray payload =
        range->offset + range->length == designFile.size()
            ? QByteArray::fromRawData(designFile.constData() + range->offset, range->length)
            : designFile.sliced(range->offset, range->length);
    const DesignParseCharge charge = designParseCharge(payload, parseBudget);
    if (charge.withinBudget) return std::nullopt;
    // The parse stopped where it passed the budget: what the cells did not take of it, the
    // library and the other entries did.
    if (charge.cells < parseBudget / 2) return Collage::libraryTooLargeError(parseBudget);
    return Collage::designTooLargeError(qint64(parseBudget));
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Has the system start writing the file's bytes to the disk now, without waiting, so that the
// sync of all new files at the end finds most of them there already. Only a hint: what fails
// here fails again at the sync, which reports it.
void startWriteBack(int descriptor) {
    static_cast<void>(::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE));
}

// Writes a new file from the source, a piece at a time; 0 or the error. Durability comes later,
// for all new files at once. The copy's permissions are the source file's, never wider.
int writeNewFile(const QString& path, QFile& source) {
    struct stat info {};
    const mode_t mode = ::fstat(source.handle(), &info) == 0 ? info.st_mode & 0777 : 0666;
    const int descriptor =
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    startWriteBack(descriptor);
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
    startWriteBack(descriptor);
    // A full disk or a failing device may only show at close.
    if (::close(descriptor) != 0) return errno;
    return 0;
}

int writeNewFile(const QString& path, const QByteArray& bytes) {
    return writeNewFile(path, QList<QByteArray>{bytes});
}

// The source file open for reading, or why it is not.
Result<std::unique_ptr<QFile>> openSource(const QString& path) {
    return PictureDecoder::openFile(path, PictureDecoder::Links::Refuse);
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

// Makes the files durable, each by itself: a sync of the whole file system would also wait for
// whatever other programs wrote to the disk. Many files are synced on a few threads, since each
// sync mostly waits for the disk. Answers the first file that failed and its error, if any.
std::optional<std::pair<QString, int>> syncFiles(const QStringList& paths) {
    constexpr int kThreads = 16;
    constexpr qsizetype kFilesPerThread = 8;
    std::vector<int> errors(static_cast<std::size_t>(paths.size()), 0);
    const int threads =
        int(std::min<qsizetype>(kThreads, (paths.size() + kFilesPerThread - 1) / kFilesPerThread));
    parallelFor(errors.size(), threads,
                [&](std::size_t i) { errors[i] = syncFile(paths[static_cast<qsizetype>(i)]); });
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] != 0) return std::make_pair(paths[static_cast<qsizetype>(i)], errors[i]);
    }
    return std::nullopt;
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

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

// A hidden folder beside the package that the save made, with the lock file beside it that it
// holds for as long as it deals with the folder: a repair that runs meanwhile (another document's
// open or save) leaves the folder alone. The lock file goes once the folder has gone or has
// become the package; a save stopped dead (Crash) leaves both, as a power cut would.
struct HeldSibling {
    QString path;
    FileLock lock;

    void letGo() { lock.removeAndRelease(lockPathOf(path)); }
};

// Lets go of a sibling's lock when the save ends, removing its lock file unless the save was
// stopped dead.
class LockFileGuard {
public:
    LockFileGuard(HeldSibling& sibling, const bool& crashed)
        : m_sibling(sibling), m_crashed(crashed) {}
    ~LockFileGuard() {
        if (m_crashed) {
            m_sibling.lock.release();
        } else {
            m_sibling.letGo();
        }
    }
    LockFileGuard(const LockFileGuard&) = delete;
    LockFileGuard& operator=(const LockFileGuard&) = delete;

private:
    HeldSibling& m_sibling;
    const bool& m_crashed;
};

// Makes the hidden folder the new package is written into, after its lock file.
std::optional<HeldSibling> makeStagingFolder(const QString& parent, const QString& packageName,
                                             int& error) {
    for (int tries = 0; tries < 16; ++tries) {
        HeldSibling staging{siblingPath(parent, packageName, "saving"), FileLock()};
        staging.lock = FileLock::tryLockNewFile(lockPathOf(staging.path));
        if (!staging.lock.isHeld()) {
            // Someone made that name in the meantime: another one.
            if (staging.lock.failure() == FileLock::Failure::System &&
                staging.lock.errorCode() == EEXIST) {
                continue;
            }
            error = staging.lock.failure() == FileLock::Failure::NotALockFile
                        ? EEXIST
                        : staging.lock.errorCode();
            return std::nullopt;
        }
        if (::mkdir(encoded(staging.path).constData(), 0777) != 0) {
            error = errno;
            staging.letGo();
            if (error == EEXIST) continue;
            return std::nullopt;
        }
        return staging;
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
    // The writer works out what reading its text back takes as it writes; bytes made elsewhere
    // are checked below.
    const bool madeHere = m_collage != nullptr || m_designWithinReadLimits;
    if (m_collage) {
        Result<QByteArray> json =
            m_collage->jsonStringNSData(maximumPayload, designReadLimits(m_designParseBudget));
        m_collage.reset();
        if (!json) {
            m_status = json.error();
            return;
        }
        m_designHeader = WorkWithFileFormat::headerForPayload(json.value());
        m_designFileData = std::move(json).value();
    }
    if (m_designHeader.size() + m_designFileData.size() > m_maximumDesignFileSize) {
        m_status = Collage::designTooLargeError(m_maximumDesignFileSize);
        return;
    }
    if (!madeHere) {
        std::optional<Error> refused = parseBudgetRefusal(m_designFileData, m_designParseBudget);
        if (refused) {
            m_status = std::move(*refused);
            return;
        }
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
    std::optional<HeldSibling> staging = makeStagingFolder(parent, packageName, stagingError);
    if (!staging) {
        return saveFailure(tr("the folder \u201C%1\u201D cannot be written to (%2)")
                               .arg(QDir::toNativeSeparators(parent), systemReason(stagingError)));
    }
    const QString newPath = staging->path;
    // The staging folder's lock file goes when this save ends, after the folder, unless the save
    // was stopped dead.
    bool crashed = false;
    const LockFileGuard stagingLock(*staging, crashed);
    // Declared after the lock's guard, so that the folder goes before its lock file.
    FolderCleanup stagingFolder(newPath);
    // The new package itself, wherever it is moved: the folder holding it is made durable
    // through it where that folder cannot be read.
    const Descriptor newPackage(
        ::open(encoded(newPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (newPackage.get() < 0) return saveFailure(cannotWrite(packageName, errno));
    const auto stopDead = [&] {
        stagingFolder.release();
        crashed = true;
        return Status(interrupted);
    };
    // Before the new package is in place: Fail undoes the save, Crash leaves everything.
    const auto stopsBefore = [&](Step step) -> std::optional<Status> {
        switch (ask(step)) {
            case StepAnswer::GoOn:
                return std::nullopt;
            case StepAnswer::Fail:
                return Status(interrupted);
            case StepAnswer::Crash:
                return stopDead();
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
            Result<std::unique_ptr<QFile>> source = openSource(picture.sourcePath);
            if (!source) {
                return saveFailure(tr("the picture \u201C%1\u201D could not be read (%2)")
                                       .arg(picture.name, source.error().message));
            }
            if (const int error = writeNewFile(path, *source.value()); error != 0) {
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

    // The whole new package is made durable before it replaces anything: its new files, then
    // the folders that name them. Only this save's own files are waited for.
    if (const auto failed = syncFiles(unsynced)) {
        return saveFailure(cannotWrite(
            QStringView(failed->first).sliced(newPath.size() + 1).toString(), failed->second));
    }
    if (const int error = syncFolder(imagesPath); error != 0) {
        return saveFailure(cannotWrite(imagesName, error));
    }
    if (const int error = syncFolder(newPath); error != 0) {
        return saveFailure(cannotWrite(packageName, error));
    }
    if (auto stop = stopsBefore(Step::PackageSynced)) return *stop;

    // Pictures whose files go with the package being given up, and which the new one does not
    // keep, are carried out first: an undo may bring them back into use.
    for (Kept& kept : m_kept) {
        QStringList causes;
        if (!kept.copyPath.isEmpty()) {
            const int linkError = linkFile(kept.sourcePath, kept.copyPath);
            if (linkError == 0) {
                kept.done = true;
                continue;
            }
            causes << tr("it could not be linked (%1)").arg(systemReason(linkError));
            Result<std::unique_ptr<QFile>> source = openSource(kept.sourcePath);
            const int copyError = source ? writeNewFile(kept.copyPath, *source.value()) : 0;
            if (source && copyError == 0) {
                kept.done = true;
                continue;
            }
            causes << tr("it could not be copied (%1)")
                          .arg(source ? systemReason(copyError) : source.error().message);
            QFile::remove(kept.copyPath);
        }
        Result<std::unique_ptr<QFile>> source = openSource(kept.sourcePath);
        QByteArray bytes;
        if (source) {
            bytes = source.value()->readAll();
            if (bytes.size() != source.value()->size()) {
                source = Error{QString(), source.value()->errorString()};
            }
        }
        if (!source) {
            causes << tr("it could not be read (%1)").arg(source.error().message);
            return saveFailure(
                tr("the picture \u201C%1\u201D could not be kept: %2")
                    .arg(QFileInfo(kept.sourcePath).fileName(), causes.join(QStringLiteral("; "))));
        }
        kept.bytes = std::move(bytes);
        kept.copyPath.clear();
        kept.done = true;
    }

    const auto cannotReplace = [&](int error) {
        return saveFailure(
            tr("\u201C%1\u201D could not be replaced (%2)").arg(packageName, systemReason(error)));
    };
    // The new package is in place once the folder's entries say so on the disk; until then the
    // step that put it there is undone on failure and the old package stays. Where the undoing
    // fails too, the new package stays at the path, whole though not known to be on the disk, and
    // the save says so; what holds the old package (keptOld) is kept beside it, for the repair at
    // the next open or save to remove.
    const auto placed = [&](const std::function<bool()>& undoPlacing,
                            const QString& keptOld) -> std::optional<Status> {
        const int error = syncFolderOf(parent, newPackage.get());
        if (error == 0) {
            stagingFolder.release();
            m_placed = true;
            return std::nullopt;
        }
        const QString reason = tr("the folder \u201C%1\u201D could not be written to (%2)")
                                   .arg(QDir::toNativeSeparators(parent), systemReason(error));
        if (undoPlacing()) return saveFailure(reason);
        stagingFolder.release();
        m_placed = true;
        return Status(CollageDocument::unconfirmedSaveError(packageName, reason, keptOld));
    };
    // After that the save has gone through: Fail only keeps the old package from being removed
    // (the next open or save removes it), Crash leaves it as well.
    const auto finish = [&](Step step, HeldSibling* oldPackage) -> Status {
        switch (ask(step)) {
            case StepAnswer::GoOn:
                break;
            case StepAnswer::Fail:
                return Status();
            case StepAnswer::Crash:
                crashed = true;
                if (oldPackage) oldPackage->lock.release();
                return interrupted;
        }
        if (!oldPackage) return Status();
        // An old package that cannot be removed costs space, not the save.
        removeEntry(oldPackage->path);
        if (ask(Step::OldPackageRemoved) == StepAnswer::Crash) {
            crashed = true;
            oldPackage->lock.release();
            return interrupted;
        }
        oldPackage->letGo();
        return Status();
    };
    const auto moveIn = [&] {
        return ::rename(encoded(newPath).constData(), encoded(m_targetPath).constData()) == 0
                   ? 0
                   : errno;
    };
    const auto moveBack = [&] {
        return ::rename(encoded(m_targetPath).constData(), encoded(newPath).constData()) == 0;
    };

    if (entryKind(m_targetPath) == EntryKind::Missing) {
        if (const int error = moveIn(); error != 0) return cannotReplace(error);
        if (auto failed = placed(moveBack, QString())) return *failed;
        return finish(Step::NewPackageMovedIn, nullptr);
    }

    // One step exchanges the packages: the path holds the old or the new one at every moment.
    // The old package then lies under the staging folder's name, and goes with its lock.
    const int exchangeError =
        m_folderExchangeUsed ? exchangeEntries(newPath, m_targetPath) : EINVAL;
    if (exchangeError == 0) {
        if (auto failed =
                placed([&] { return exchangeEntries(newPath, m_targetPath) == 0; }, newPath)) {
            return *failed;
        }
        // The old package lies under the staging folder's name now.
        return finish(Step::PackagesExchanged, &*staging);
    }
    if (!exchangeUnsupported(exchangeError)) return cannotReplace(exchangeError);

    // Where folders cannot be exchanged, the old package steps aside under a name of its own, so
    // that it can come back should the new one fail to move in (or at the next open, should the
    // program stop in between); a rename within one folder is all or nothing. Its lock file is
    // made first, so that no repair puts it back while this save runs.
    HeldSibling old{siblingPath(parent, packageName, "old"), FileLock()};
    old.lock = FileLock::tryLockNewFile(lockPathOf(old.path));
    if (!old.lock.isHeld()) {
        return cannotReplace(
            old.lock.failure() == FileLock::Failure::NotALockFile ? EEXIST : old.lock.errorCode());
    }
    const auto putBack = [&](Error error) {
        if (::rename(encoded(old.path).constData(), encoded(m_targetPath).constData()) != 0) {
            error.message += u' ' + tr("The previous version of the project is kept as "
                                       "\u201C%1\u201D.")
                                        .arg(QDir::toNativeSeparators(old.path));
            // The repair at the next open puts it back.
            old.lock.release();
        } else {
            old.letGo();
        }
        return error;
    };
    if (::rename(encoded(m_targetPath).constData(), encoded(old.path).constData()) != 0) {
        const int error = errno;
        old.letGo();
        return cannotReplace(error);
    }
    switch (ask(Step::OldPackageMovedAside)) {
        case StepAnswer::GoOn:
            break;
        case StepAnswer::Fail:
            return putBack(interrupted);
        case StepAnswer::Crash:
            old.lock.release();
            return stopDead();
    }
    if (const int error = moveIn(); error != 0) return putBack(cannotReplace(error));
    std::optional<Error> notPlaced;
    if (auto failed = placed(
            [&] {
                if (!moveBack()) {
                    old.letGo();
                    return false;
                }
                notPlaced = putBack(Error{});
                return true;
            },
            old.path)) {
        if (notPlaced && !notPlaced->message.isEmpty()) {
            Error error = failed->error();
            error.message += notPlaced->message;
            return error;
        }
        return *failed;
    }
    return finish(Step::NewPackageMovedIn, &old);
}

}  // namespace quillon
