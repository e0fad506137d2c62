#include "document/collagedocument.h"

#include "base/parallelfor.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "model/collage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CollageDocument", text); }

bool hasPackageName(const QString& path) {
    return QFileInfo(path).fileName().endsWith(
        u'.' + QLatin1StringView(CollageDocument::packageExtension), Qt::CaseInsensitive);
}

enum class EntryKind { Missing, Folder, Other };

// What the entry itself is, a link not followed.
EntryKind entryKind(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return EntryKind::Missing;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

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

// Every regular file of the folder is a stored picture, listed and not read. Anything else (a
// sub-folder, FIFO, device, socket or link) and any file too large to be a picture is none.
void listPictures(const QString& folderPath, PictureStore& store) {
    if (entryKind(folderPath) != EntryKind::Folder) return;
    const QDir folder(folderPath);
    const QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > PictureDecoder::maximumFileSize) {
            continue;
        }
        store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withRegularFile(path, name, info.st_size));
    }
}

// Pictures are copied into a package a piece of this size at a time.
constexpr qint64 kCopyChunkSize = qint64(1) * 1024 * 1024;

QString systemReason(int error) { return qt_error_string(error); }

QString cannotWrite(const QString& name, int error) {
    return tr("\u201C%1\u201D could not be written (%2)").arg(name, systemReason(error));
}

Error saveFailure(const QString& reason) {
    return Error{QString(), CollageDocument::couldNotSaveMessage(reason)};
}

// Writes a new file from the source, a piece at a time, and waits until its bytes are on the
// disk. name only serves the message.
Status writeSyncedFile(const QString& path, QIODevice& source, const QString& name) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return saveFailure(cannotWrite(name, errno));
    const auto failed = [&](int error) {
        ::close(descriptor);
        return saveFailure(cannotWrite(name, error));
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
    // A full disk or a failing device may only show here or at close.
    if (::fsync(descriptor) != 0) return failed(errno);
    if (::close(descriptor) != 0) return saveFailure(cannotWrite(name, errno));
    return Status();
}

Status writeSyncedFile(const QString& path, const QByteArray& bytes, const QString& name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return writeSyncedFile(path, buffer, name);
}

// Makes a folder's entries durable. Some file systems cannot sync a folder; the files in it are
// synced already, so that is no reason to fail a save.
void syncFolder(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// A hidden name beside the package that nothing else uses, for the new package while it is being
// written and for the old one while the new one is moved in.
QString siblingPath(const QString& parent, const QString& packageName, const char* purpose) {
    for (;;) {
        const QString path = parent + QStringLiteral("/.") + packageName + u'.' +
                             QLatin1StringView(purpose) + u'-' +
                             QUuid::createUuid().toString(QUuid::Id128);
        if (entryKind(path) == EntryKind::Missing) return path;
    }
}

// Removes what a save left behind unless the save went through.
class FolderRemover {
public:
    explicit FolderRemover(QString path) : m_path(std::move(path)) {}
    ~FolderRemover() {
        if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
    }
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;
    void release() { m_path.clear(); }

private:
    QString m_path;
};

void removeEntry(const QString& path) {
    if (entryKind(path) == EntryKind::Folder) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// Exchanges two entries of one folder in a single step; 0 or the error.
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

// Repairs what interrupted saves left beside the package at targetPath: an old package that was
// renamed aside while the path is empty is put back (the newest, should there be several), and
// every other leftover is removed. Answers whether a package was put back.
bool repairInterruptedSaves(const QString& targetPath) {
    const QFileInfo target(targetPath);
    const QString parent = target.absolutePath();
    Leftovers leftovers = leftoversBeside(parent, target.fileName());
    bool putBack = false;
    if (entryKind(targetPath) == EntryKind::Missing && !leftovers.old.isEmpty()) {
        const auto newest = std::max_element(leftovers.old.begin(), leftovers.old.end(),
                                             [](const QString& a, const QString& b) {
                                                 return modificationTime(a) < modificationTime(b);
                                             });
        if (entryKind(*newest) == EntryKind::Folder &&
            ::rename(QFile::encodeName(*newest).constData(),
                     QFile::encodeName(targetPath).constData()) == 0) {
            syncFolder(parent);
            leftovers.old.erase(newest);
            putBack = true;
        }
    }
    for (const QString& path : leftovers.saving + leftovers.old) removeEntry(path);
    return putBack;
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

// The preferred name, or "name 2.jpg", "name 3.jpg"... when it is taken. Names are compared
// without regard to case, so that the package can be copied to a file system that ignores it.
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

}  // namespace

CollageDocument::CollageDocument() = default;
CollageDocument::~CollageDocument() = default;

Result<std::unique_ptr<CollageDocument>> CollageDocument::readFromPackage(const QString& path) {
    if (!hasPackageName(path)) return Error{QString(), couldOpenOnlyMessage()};
    const QString packagePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool putBack = repairInterruptedSaves(packagePath);
    if (!QFileInfo::exists(packagePath)) return Error{QString(), doesNotExistMessage(path)};
    if (!QFileInfo(packagePath).isDir()) return Error{QString(), couldOpenOnlyMessage()};
    const QDir package(packagePath);
    auto document = std::make_unique<CollageDocument>();
    if (putBack) document->m_openingNotice = saveUndoneNotice(path);

    // A folder, link, FIFO or device named "lattix.design" is refused here with the missing one.
    Result<QByteArray> design =
        WorkWithFileFormat::readFile(package.filePath(QLatin1StringView(designFileName)));
    if (!design) return design.error();

    listPictures(package.filePath(QLatin1StringView(imagesFolderName)), document->m_store);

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

Status CollageDocument::writeToPackage(const QString& path, const QByteArray& designFileData,
                                       const QStringList& allPicturesInUse) {
    if (!hasPackageName(path)) return Error{QString(), useSaveAsMessage()};
    const QFileInfo target(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString targetPath = target.filePath();
    const QString parent = target.absolutePath();
    const QString packageName = target.fileName();
    const QString inPackage = targetPath + u'/';
    const auto ask = [this](SaveStep step) {
        return m_saveStepHook ? m_saveStepHook(step) : SaveStepAnswer::GoOn;
    };
    const Error interrupted = saveFailure(tr("the save was interrupted"));

    // What an earlier save left behind goes first; an old package it left aside comes back, to
    // be replaced like any other.
    static_cast<void>(repairInterruptedSaves(targetPath));

    const QString newPath = siblingPath(parent, packageName, "saving");
    if (::mkdir(QFile::encodeName(newPath).constData(), 0777) != 0) {
        return saveFailure(tr("the folder \u201C%1\u201D cannot be written to (%2)")
                               .arg(QDir::toNativeSeparators(parent), systemReason(errno)));
    }
    FolderRemover newPackage(newPath);
    // Before the new package is in place: Fail undoes the save, Crash leaves everything.
    const auto stopsBefore = [&](SaveStep step) -> std::optional<Status> {
        switch (ask(step)) {
            case SaveStepAnswer::GoOn:
                return std::nullopt;
            case SaveStepAnswer::Fail:
                return Status(interrupted);
            case SaveStepAnswer::Crash:
                newPackage.release();
                return Status(interrupted);
        }
        return std::nullopt;
    };
    if (auto stop = stopsBefore(SaveStep::StagingFolderMade)) return *stop;

    const QString imagesName = QLatin1StringView(imagesFolderName);
    const QString imagesPath = newPath + u'/' + imagesName;
    if (::mkdir(QFile::encodeName(imagesPath).constData(), 0777) != 0) {
        return saveFailure(cannotWrite(imagesName, errno));
    }
    if (auto stop = stopsBefore(SaveStep::ImagesFolderMade)) return *stop;

    // Only the pictures in use are read: the store works out which containers hold them.
    m_store.resolve(allPicturesInUse, m_threadCount > 0 ? m_threadCount : defaultThreadCount());
    const QSet<QString> inUse(allPicturesInUse.cbegin(), allPicturesInUse.cend());
    QSet<QString> taken;
    std::vector<std::pair<PVRegularFileWrapperContainer*, QString>> written;
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        if (!container->md5IsKnown() || !inUse.contains(container->md5())) continue;
        const QString name = uniqueFileName(container->regularFileWrapperPrefferedName(), taken);
        const Result<std::unique_ptr<QIODevice>> bytes = container->openStoredBytes();
        if (!bytes) {
            return saveFailure(tr("the picture \u201C%1\u201D could not be read")
                                   .arg(container->regularFileWrapperPrefferedName()));
        }
        const Status copied =
            writeSyncedFile(imagesPath + u'/' + name, *bytes.value(), imagesName + u'/' + name);
        if (!copied) return copied;
        written.emplace_back(container.get(), name);
        if (auto stop = stopsBefore(SaveStep::PictureWritten)) return *stop;
    }
    syncFolder(imagesPath);
    if (auto stop = stopsBefore(SaveStep::PicturesWritten)) return *stop;

    const QString designName = QLatin1StringView(designFileName);
    if (Status saved = writeSyncedFile(newPath + u'/' + designName, designFileData, designName);
        !saved) {
        return saved;
    }
    syncFolder(newPath);
    if (auto stop = stopsBefore(SaveStep::DesignWritten)) return *stop;

    // Pictures whose files go with the package being replaced, and which the new one does not
    // keep, are copied out first: an undo may bring them back into use.
    const auto isWritten = [&](const PVRegularFileWrapperContainer* container) {
        return std::any_of(written.begin(), written.end(),
                           [&](const auto& entry) { return entry.first == container; });
    };
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        if (!container->md5IsKnown() || !container->regularFilePath().startsWith(inPackage) ||
            isWritten(container.get())) {
            continue;
        }
        if (!container->keepCopyIn(m_store.temporaryFolder())) {
            return saveFailure(tr("the picture \u201C%1\u201D could not be kept")
                                   .arg(container->regularFileWrapperPrefferedName()));
        }
    }
    // Once the new package is at the path: its pictures are read from there, and those nobody
    // asked for go with the old one.
    const auto settle = [&] {
        newPackage.release();
        for (const auto& [container, name] : written) {
            if (!container->regularFilePath().isEmpty()) {
                container->setRegularFilePath(inPackage + imagesName + u'/' + name);
            }
        }
        m_store.removeUnaskedIn(targetPath);
        syncFolder(parent);
    };
    // After that the save has gone through: Fail only keeps the old package from being removed
    // (the next open or save removes it), Crash leaves it as well.
    const auto finish = [&](SaveStep step, const QString& oldPackage) -> Status {
        switch (ask(step)) {
            case SaveStepAnswer::GoOn:
                break;
            case SaveStepAnswer::Fail:
                return Status();
            case SaveStepAnswer::Crash:
                return interrupted;
        }
        if (oldPackage.isEmpty()) return Status();
        // An old package that cannot be removed costs space, not the save.
        removeEntry(oldPackage);
        return ask(SaveStep::OldPackageRemoved) == SaveStepAnswer::Crash ? Status(interrupted)
                                                                         : Status();
    };
    const auto cannotReplace = [&](int error) {
        return saveFailure(
            tr("\u201C%1\u201D could not be replaced (%2)").arg(packageName, systemReason(error)));
    };
    const auto moveIn = [&] {
        return ::rename(QFile::encodeName(newPath).constData(),
                        QFile::encodeName(targetPath).constData()) == 0
                   ? 0
                   : errno;
    };

    if (entryKind(targetPath) == EntryKind::Missing) {
        if (const int error = moveIn(); error != 0) return cannotReplace(error);
        settle();
        return finish(SaveStep::NewPackageMovedIn, QString());
    }

    // One step exchanges the packages: the path holds the old or the new one at every moment.
    const int exchangeError = m_folderExchangeUsed ? exchangeEntries(newPath, targetPath) : EINVAL;
    if (exchangeError == 0) {
        settle();
        return finish(SaveStep::PackagesExchanged, newPath);
    }
    if (!exchangeUnsupported(exchangeError)) return cannotReplace(exchangeError);

    // Where folders cannot be exchanged, the old package steps aside under a name of its own, so
    // that it can come back should the new one fail to move in (or at the next open, should the
    // program stop in between); a rename within one folder is all or nothing.
    const QString oldPath = siblingPath(parent, packageName, "old");
    const auto putBack = [&](Error error) {
        if (::rename(QFile::encodeName(oldPath).constData(),
                     QFile::encodeName(targetPath).constData()) != 0) {
            error.message += u' ' + tr("The previous version of the project is kept as "
                                       "\u201C%1\u201D.")
                                        .arg(QDir::toNativeSeparators(oldPath));
        }
        return error;
    };
    if (::rename(QFile::encodeName(targetPath).constData(),
                 QFile::encodeName(oldPath).constData()) != 0) {
        return cannotReplace(errno);
    }
    switch (ask(SaveStep::OldPackageMovedAside)) {
        case SaveStepAnswer::GoOn:
            break;
        case SaveStepAnswer::Fail:
            return putBack(interrupted);
        case SaveStepAnswer::Crash:
            newPackage.release();
            return interrupted;
    }
    if (const int error = moveIn(); error != 0) return putBack(cannotReplace(error));
    settle();
    return finish(SaveStep::NewPackageMovedIn, oldPath);
}

Status CollageDocument::saveCollage(const QString& path, const Collage& collage) {
    const Result<QByteArray> json = collage.jsonStringNSData();
    if (!json) return json.error();
    return writeToPackage(path, WorkWithFileFormat::getFileDataForActualJsonData(json.value()),
                          collage.allPicturesInUse());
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

QString CollageDocument::useSaveAsMessage() {
    return tr("\nUse 'File -> Save As' menu to save this file.");
}

QString CollageDocument::couldNotSaveMessage(const QString& reason) {
    return tr("The project could not be saved: %1.").arg(reason);
}

}  // namespace quillon
