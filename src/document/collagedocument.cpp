#include "document/collagedocument.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "document/packagefolders.h"
#include "document/packagepath.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "model/collage.h"
#include "mosaic/collagefactory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

using namespace packagefolders;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CollageDocument", text); }

// The one form of property list that describes a template: an XML <plist> holding a <dict> whose
// values are all <string>s. Anything else (another value type, a binary property list, a DTD
// declaring entities, which could be made to expand without end) is no template description.
std::optional<CollageDocument::TemplateInfo> parseTemplateInfo(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
        if (xml.isDTD() && !xml.entityDeclarations().isEmpty()) return std::nullopt;
    }
    if (xml.hasError() || !xml.isStartElement() || xml.name() != u"plist") return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != u"dict") return std::nullopt;

    CollageDocument::TemplateInfo info;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key") return std::nullopt;
        const QString key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError() || !xml.readNextStartElement() || xml.name() != u"string") {
            return std::nullopt;
        }
        const QString value = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError()) return std::nullopt;
        info.insert(key, value);
    }
    if (xml.hasError()) return std::nullopt;
    // Past </dict>: the plist holds nothing else, and the document ends well-formed.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) return std::nullopt;
    }
    if (xml.error() != QXmlStreamReader::NoError) return std::nullopt;
    return info;
}

// One file of "Images" that may be a stored picture.
struct ListedPicture {
    QString name;
    qint64 size = 0;
};

// What "Images" held when it was listed, and which folder that was: a save puts a new folder in
// its place, and a name put into it or taken out of it changes the folder's change time.
struct PictureListing {
    std::vector<ListedPicture> pictures;
    std::optional<struct stat> folder;

    // Whether the folder at path is still the one listed, unchanged.
    [[nodiscard]] bool isCurrentAt(const QString& path) const {
        struct stat now {};
        return folder && ::lstat(QFile::encodeName(path).constData(), &now) == 0 &&
               S_ISDIR(now.st_mode) && now.st_dev == folder->st_dev &&
               now.st_ino == folder->st_ino && now.st_ctim.tv_sec == folder->st_ctim.tv_sec &&
               now.st_ctim.tv_nsec == folder->st_ctim.tv_nsec;
    }
};

// Every regular file of the package's "Images" folder, by name: each a stored picture, listed and
// not read. Anything else (a sub-folder, FIFO, device, socket or link) and any file too large to
// be a picture is none. A package without "Images" has no pictures; an "Images" that is there but
// cannot be read whole (no permission, a failing disk, something that is no folder) fails with
// the system's reason, because a package opened without its pictures would lose them at the next
// save.
Result<PictureListing> listPictures(const QString& folderPath) {
    PictureListing listed;
    std::vector<ListedPicture>& pictures = listed.pictures;
    const int folder = ::open(QFile::encodeName(folderPath).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno == ENOENT) return listed;
        // A link is no folder of the package either.
        return Error{QString(), qt_error_string(errno == ELOOP ? ENOTDIR : errno)};
    }
    // Taken before the names are read, so that a change while they are read shows as one.
    struct stat identity {};
    if (::fstat(folder, &identity) == 0) listed.folder = identity;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return Error{QString(), qt_error_string(error)};
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed: it is not there to lose.
            if (errno == ENOENT) continue;
            error = errno;
            break;
        }
        if (!S_ISREG(info.st_mode) || info.st_size > PictureDecoder::maximumFileSize) continue;
        pictures.push_back({QFile::decodeName(entry->d_name), qint64(info.st_size)});
    }
    ::closedir(listing);
    if (error != 0) return Error{QString(), qt_error_string(error)};
    std::sort(pictures.begin(), pictures.end(),
              [](const ListedPicture& a, const ListedPicture& b) { return a.name < b.name; });
    return listed;
}

}  // namespace

CollageDocument::CollageDocument() = default;
CollageDocument::~CollageDocument() = default;

Result<std::unique_ptr<CollageDocument>> CollageDocument::readFromPackage(const QString& path) {
    return read(path, nullptr);
}

Result<std::unique_ptr<CollageDocument>> CollageDocument::readAgain() const {
    if (m_packagePath.isEmpty()) return Error{QString(), doesNotExistMessage(m_packagePath)};
    return read(m_packagePath, m_lock);
}

Result<std::unique_ptr<CollageDocument>> CollageDocument::read(const QString& path,
                                                               std::shared_ptr<PackageLock> lock) {
    const QString named = PackagePath::clean(path);
    if (!hasPackageName(named)) return Error{QString(), couldOpenOnlyMessage()};
    // The package is locked, repaired and read where it really is, whatever leads to it.
    const Result<QString> resolved = PackagePath::resolve(named);
    if (!resolved) return resolved.error();
    const QString& packagePath = resolved.value();
    // Pictures that cannot be read refuse the package before anything beside it is made or
    // repaired, as a damaged design does: opened without them, the next save would lose them.
    const QString imagesPath = packagePath + u'/' + QLatin1StringView(imagesFolderName);
    const auto listImages = [&]() -> Result<PictureListing> {
        Result<PictureListing> listed = listPictures(imagesPath);
        if (listed) return listed;
        return Error{QString(), picturesUnreadableMessage(named, listed.error().message)};
    };
    std::optional<PictureListing> listed;
    if (QFileInfo(packagePath).isDir()) {
        Result<PictureListing> beforeLocking = listImages();
        if (!beforeLocking) return beforeLocking.error();
        listed = std::move(beforeLocking).value();
    }
    if (!lock) {
        PackageLock::Attempt attempt = PackageLock::tryAcquireResolved(packagePath);
        switch (attempt.outcome) {
            case PackageLock::Outcome::Acquired:
                lock = std::move(attempt.lock);
                break;
            case PackageLock::Outcome::HeldElsewhere:
                return openElsewhereError(named);
            case PackageLock::Outcome::Refused:
                if (!QFileInfo(QFileInfo(packagePath).absolutePath()).isDir()) {
                    return Error{QString(), doesNotExistMessage(named)};
                }
                return Error{QString(), attempt.refusal};
            case PackageLock::Outcome::HeldInThisProcess:
            case PackageLock::Outcome::ReadOnlyFolder:
                break;
        }
    }
    const bool putBack = repairInterruptedSaves(packagePath);
    if (!QFileInfo::exists(packagePath)) return Error{QString(), doesNotExistMessage(named)};
    if (!QFileInfo(packagePath).isDir()) return Error{QString(), couldOpenOnlyMessage()};
    // Listed again only when what the package holds may have changed before it was this
    // document's: another process's save put a new package in place, or the repair put one back.
    if (!listed || !listed->isCurrentAt(imagesPath)) {
        Result<PictureListing> again = listImages();
        if (!again) return again.error();
        listed = std::move(again).value();
    }
    const QDir package(packagePath);
    auto document = std::make_unique<CollageDocument>();
    if (putBack) document->m_openingNotice = saveUndoneNotice(named);
    document->m_packagePath = packagePath;
    document->m_lock = std::move(lock);

    // A folder, link, FIFO or device named "lattix.design" is refused here with the missing one.
    Result<QByteArray> design =
        WorkWithFileFormat::readFile(package.filePath(QLatin1StringView(designFileName)));
    if (!design) return design.error();

    for (const ListedPicture& picture : listed->pictures) {
        document->m_store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withRegularFile(imagesPath + u'/' + picture.name,
                                                           picture.name, picture.size));
    }

    // Neither is needed to open the project, so one that cannot be read is left out; the preview
    // is read only when asked for.
    document->m_previewPath = package.filePath(QLatin1StringView(previewFileName));
    const Result<QByteArray> templateInfo = WorkWithFileFormat::readFile(
        package.filePath(QLatin1StringView(templateInfoFileName)), maximumTemplateInfoSize);
    if (templateInfo) document->m_templateInfoDict = parseTemplateInfo(templateInfo.value());

    // The damaged envelope is reported before the newer version.
    const Result<QByteArray> payload = WorkWithFileFormat::readPayload(design.value());
    if (!payload) return payload.error();
    document->m_jsonData = std::move(design).value();
    return document;
}

std::optional<QByteArray> CollageDocument::previewImage() const {
    if (m_previewPath.isEmpty()) return std::nullopt;
    Result<QByteArray> preview =
        WorkWithFileFormat::readFile(m_previewPath, PictureDecoder::maximumFileSize);
    if (!preview) return std::nullopt;
    return std::move(preview).value();
}

Result<std::unique_ptr<PackageSave>> CollageDocument::prepareSave(
    const QString& path, const QByteArray& designFileData, const QStringList& allPicturesInUse) {
    const QString named = PackagePath::clean(path);
    if (!hasPackageName(named)) return Error{QString(), useSaveAsMessage()};
    // Saved in place where it really is: a link that leads to the package stays a link.
    const Result<QString> resolved = PackagePath::resolve(named);
    if (!resolved) return resolved.error();
    const QString& targetPath = resolved.value();
    std::unique_ptr<PackageSave> save(new PackageSave());
    const bool ownLock = m_lock && m_lock->packagePath() == targetPath;
    PackageLock::Attempt attempt =
        ownLock ? m_lock->reassert() : PackageLock::tryAcquireResolved(targetPath);
    if (ownLock && attempt.outcome == PackageLock::Outcome::Acquired) {
        save->m_lock = m_lock;
    } else {
        switch (attempt.outcome) {
            case PackageLock::Outcome::Acquired:
                save->m_lock = std::move(attempt.lock);
                break;
            case PackageLock::Outcome::HeldElsewhere:
                return openElsewhereError(named);
            case PackageLock::Outcome::HeldInThisProcess:
                // Another document of this process owns it (another window's, or this one's
                // package while a Save As onto it is under way): two writers of one package
                // would each take the other's pictures away.
                return openElsewhereError(named);
            case PackageLock::Outcome::Refused:
                // A folder that is not there: the save itself says so.
                if (QFileInfo(QFileInfo(targetPath).absolutePath()).isDir()) {
                    return Error{QString(), attempt.refusal};
                }
                break;
            case PackageLock::Outcome::ReadOnlyFolder:
                // The save itself says why it cannot write there.
                break;
        }
    }
    save->m_document = this;
    save->m_targetPath = targetPath;
    save->m_requestedPath = named;
    save->m_designFileData = designFileData;
    save->m_previousPackagePath = m_packagePath;
    save->m_temporaryFolder = m_store.temporaryFolderKeeper();
    save->m_hook = m_saveStepHook;
    save->m_maximumDesignFileSize = m_maximumDesignFileSize;
    save->m_designParseBudget = m_designParseBudget;
    save->m_folderExchangeUsed = m_folderExchangeUsed;

    // Only the pictures in use are read: the store works out which containers hold them (for an
    // opened design they are known already).
    m_store.resolve(allPicturesInUse, m_threadCount > 0 ? m_threadCount : defaultThreadCount());
    const QSet<QString> inUse(allPicturesInUse.cbegin(), allPicturesInUse.cend());
    // A package picture that could not be read may be any of the pictures in use that no
    // container holds: while there are such, it goes into the new package unchanged.
    const bool unreadableMayBeInUse =
        std::any_of(allPicturesInUse.cbegin(), allPicturesInUse.cend(),
                    [&](const QString& id) { return !m_store.getFileWrapperContainer(id); });
    using ReadState = PVRegularFileWrapperContainer::ReadState;
    const auto isSaved = [&](const PVRegularFileWrapperContainer& container) {
        if (!container.md5IsKnown()) return false;
        switch (container.readState()) {
            case ReadState::Missing:
                return false;
            case ReadState::Unreadable:
                return unreadableMayBeInUse && !container.regularFilePath().isEmpty();
            case ReadState::NotRead:
            case ReadState::Read:
                return inUse.contains(container.md5());
        }
        return false;
    };

    // Files of the package being replaced keep their names, so that the store reads the same
    // bytes under the same path before and after the exchange; new pictures take other names.
    const QString imagesPrefix = targetPath + u'/' + QLatin1StringView(imagesFolderName) + u'/';
    const auto inReplacedImages = [&](const QString& file) {
        return file.startsWith(imagesPrefix) &&
               !QStringView(file).sliced(imagesPrefix.size()).contains(u'/');
    };
    QSet<QString> taken;
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        const QString file = container->storedFilePath();
        if (inReplacedImages(file)) taken.insert(QFileInfo(file).fileName().toCaseFolded());
    }
    const QString temporaryFolder = m_store.temporaryFolder();
    const QString previousPrefix = m_packagePath.isEmpty() ? QString() : m_packagePath + u'/';
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        if (isSaved(*container)) {
            PVRegularFileWrapperContainer::StoredSource source = container->storedSource();
            PackageSave::Picture picture;
            picture.container = container.get();
            picture.carried = inReplacedImages(source.path);
            picture.name =
                picture.carried
                    ? QFileInfo(source.path).fileName()
                    : uniqueFileName(container->regularFileWrapperPrefferedName(), taken);
            picture.linkable = picture.carried || source.keepAlive;
            picture.sourcePath = std::move(source.path);
            picture.bytes = std::move(source.bytes);
            picture.keepAlive = std::move(source.keepAlive);
            save->m_pictures.push_back(std::move(picture));
        } else if (!previousPrefix.isEmpty() && container->md5IsKnown() &&
                   container->readState() != ReadState::Missing &&
                   container->readState() != ReadState::Unreadable &&
                   container->regularFilePath().startsWith(previousPrefix)) {
            // The document gives up the package it read this picture from.
            const QString suffix = QFileInfo(container->regularFileWrapperPrefferedName()).suffix();
            PackageSave::Kept kept;
            kept.container = container.get();
            kept.sourcePath = container->regularFilePath();
            if (!temporaryFolder.isEmpty()) {
                kept.copyPath = temporaryFolder + u'/' +
                                QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                (suffix.isEmpty() ? QString() : u'.' + suffix);
            }
            save->m_kept.push_back(std::move(kept));
        }
    }
    return save;
}

Status CollageDocument::finishSave(std::unique_ptr<PackageSave> save) {
    if (!save || !save->m_written || save->m_document != this) {
        throw ProgrammerError("finishSave needs a save of this document that was written");
    }
    if (!save->m_placed) {
        for (const PackageSave::Kept& kept : save->m_kept) {
            if (!kept.copyPath.isEmpty()) QFile::remove(kept.copyPath);
        }
        return save->m_status;
    }

    const QString& targetPath = save->m_targetPath;
    // Only containers still stored, and still reading the file the save read, are settled.
    QHash<const PVRegularFileWrapperContainer*, PVRegularFileWrapperContainer*> stored;
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        stored.insert(container.get(), container.get());
    }
    const auto find = [&](const PVRegularFileWrapperContainer* container,
                          const QString& sourcePath) -> PVRegularFileWrapperContainer* {
        PVRegularFileWrapperContainer* found = stored.value(container);
        return found && !sourcePath.isEmpty() && found->storedFilePath() == sourcePath ? found
                                                                                       : nullptr;
    };
    QSet<const PVRegularFileWrapperContainer*> settled;
    const QString images = targetPath + u'/' + QLatin1StringView(imagesFolderName) + u'/';
    std::vector<std::pair<PVRegularFileWrapperContainer*, QString>> moves;
    for (const PackageSave::Picture& picture : save->m_pictures) {
        if (PVRegularFileWrapperContainer* container =
                find(picture.container, picture.sourcePath)) {
            moves.emplace_back(container, images + picture.name);
        }
        settled.insert(picture.container);
    }
    for (PackageSave::Kept& kept : save->m_kept) {
        if (!kept.done) continue;
        if (PVRegularFileWrapperContainer* container = find(kept.container, kept.sourcePath)) {
            container->takeOwnCopy(kept.copyPath, std::move(kept.bytes));
            settled.insert(kept.container);
        }
    }
    // What else lay in the replaced package, or in the one given up, is gone or no longer the
    // document's: pictures nobody asked for, or that could not be read and were not carried.
    const QString targetPrefix = targetPath + u'/';
    const QString previousPrefix =
        save->m_previousPackagePath.isEmpty() ? QString() : save->m_previousPackagePath + u'/';
    m_store.removeIf([&](const PVRegularFileWrapperContainer& container) {
        if (settled.contains(&container)) return false;
        const QString file = container.regularFilePath();
        return !file.isEmpty() && (file.startsWith(targetPrefix) ||
                                   (!previousPrefix.isEmpty() && file.startsWith(previousPrefix)));
    });
    for (const auto& [container, path] : moves) container->settleInFile(path);

    if (targetPath != m_packagePath || !m_lock) {
        m_packagePath = targetPath;
        m_lock = save->m_lock;
    }
    return save->m_status;
}

Status CollageDocument::writeToPackage(const QString& path, const QByteArray& designFileData,
                                       const QStringList& allPicturesInUse) {
    Result<std::unique_ptr<PackageSave>> save = prepareSave(path, designFileData, allPicturesInUse);
    if (!save) return save.error();
    save.value()->write();
    return finishSave(std::move(save).value());
}

Result<std::unique_ptr<PackageSave>> CollageDocument::prepareCollageSave(const QString& path,
                                                                         const Collage& collage) {
    const Result<QByteArray> json =
        collage.jsonStringNSData(m_maximumDesignFileSize - WorkWithFileFormat::headerLength,
                                 designReadLimits(m_designParseBudget));
    if (!json) return json.error();
    Result<std::unique_ptr<PackageSave>> save =
        prepareSave(path, WorkWithFileFormat::getFileDataForActualJsonData(json.value()),
                    collage.allPicturesInUse());
    if (save) save.value()->m_designWithinReadLimits = true;
    return save;
}

Result<std::unique_ptr<PackageSave>> CollageDocument::prepareCollageSave(
    const QString& path, std::unique_ptr<const Collage> copy) {
    if (!copy) throw ProgrammerError("prepareCollageSave given no collage");
    Result<std::unique_ptr<PackageSave>> save =
        prepareSave(path, QByteArray(), copy->allPicturesInUse());
    if (save) save.value()->m_collage = std::move(copy);
    return save;
}

Status CollageDocument::saveCollage(const QString& path, const Collage& collage) {
    Result<std::unique_ptr<PackageSave>> save = prepareCollageSave(path, collage);
    if (!save) return save.error();
    save.value()->write();
    return finishSave(std::move(save).value());
}

QImage CollageDocument::getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) {
    return m_store.getDrawingSizeImage(id, existingPicturesCount);
}

QImage CollageDocument::getCompleteSizeImage(const QString& id) {
    return m_store.getCompleteSizeImage(id);
}

void CollageDocument::prefetchDrawingSizeImages(const QStringList& ids,
                                                qint64 existingPicturesCount) {
    const int threadCount = m_threadCount > 0 ? m_threadCount : defaultThreadCount();
    m_store.resolve(ids, threadCount);
    // The list does not change meanwhile, each container guards its own drawing image, and the
    // store's budget bounds the decodes in flight.
    parallelFor(static_cast<std::size_t>(ids.size()), threadCount,
                [&](std::size_t i) {
                    if (PVRegularFileWrapperContainer* container =
                            m_store.getFileWrapperContainer(ids[static_cast<qsizetype>(i)])) {
                        // Only the cache matters here; the callers ask for the image afterwards.
                        static_cast<void>(container->drawingImageForExistingPicturesCount(
                            existingPicturesCount, &m_store.decodeBudget()));
                    }
                },
                {});
}

QImage CollageDocument::getOriginalImage(const QString& path,
                                         const std::function<QSize(QSize)>& sizeFor) {
    Result<QImage> image = PictureDecoder::decodeFile(path, PictureDecoder::Links::Follow, sizeFor,
                                                      &m_store.decodeBudget());
    return image ? std::move(image).value() : QImage();
}

Result<QString> CollageDocument::addImageFromPath(const QString& path, qint64 mosaicWidth,
                                                  qint64 mosaicHeight, qint64 existingPicturesCount,
                                                  bool saveLarge) {
    Result<std::unique_ptr<PVRegularFileWrapperContainer>> made =
        PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
            path, mosaicWidth, mosaicHeight, existingPicturesCount, saveLarge,
            m_store.temporaryFolder(), &m_store.decodeBudget());
    if (!made) return made.error();
    const QString id = made.value()->md5();
    m_store.addImage(std::move(made).value());
    return id;
}

QString CollageDocument::couldOpenOnlyMessage() {
    return tr("Quillon can open .%1 files only.").arg(QLatin1StringView(packageExtension));
}

QString CollageDocument::doesNotExistMessage(const QString& path) {
    return tr("\u201C%1\u201D does not exist.").arg(QFileInfo(path).fileName());
}

Error CollageDocument::saveUndoneNotice(const QString& path) {
    return Error{tr("The last save was interrupted"),
                 tr("Quillon was interrupted while it saved \u201C%1\u201D. The project opens as "
                    "it was saved before.")
                     .arg(QFileInfo(path).fileName())};
}

QString CollageDocument::picturesUnreadableMessage(const QString& path, const QString& reason) {
    return tr("The pictures of \u201C%1\u201D could not be read: %2.")
        .arg(QFileInfo(path).fileName(), reason);
}

QString CollageDocument::useSaveAsMessage() {
    return tr("\nUse 'File -> Save As' menu to save this file.");
}

QString CollageDocument::couldNotSaveMessage(const QString& reason) {
    return tr("The project could not be saved: %1.").arg(reason);
}

Error CollageDocument::unconfirmedSaveError(const QString& packageName, const QString& reason,
                                            const QString& keptOld) {
    QString message =
        tr("The new version of \u201C%1\u201D is in place, but Quillon could not make "
           "sure that it is safely on the disk: %2.")
            .arg(packageName, reason);
    if (!keptOld.isEmpty()) {
        message += u' ' + tr("The version it replaced is kept as \u201C%1\u201D until the project "
                             "is opened or saved again.")
                              .arg(QDir::toNativeSeparators(keptOld));
    }
    return Error{tr("The project was saved, but may not be safe on the disk yet"), message};
}

Error CollageDocument::openElsewhereError(const QString& path) {
    return Error{tr("The project is already open"),
                 tr("\u201C%1\u201D is open in another Quillon process. Close it there, then try "
                    "again.")
                     .arg(QFileInfo(path).fileName())};
}

}  // namespace quillon
