#include "document/collagedocument.h"

#include "base/parallelfor.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "model/collage.h"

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
#include <thread>
#include <utility>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CollageDocument", text); }

Error corruptFile() { return Error{QString(), WorkWithFileFormat::corruptFileMessage()}; }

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

// Every regular file of the folder becomes a stored picture, its bytes read now. Sub-folders are
// skipped; any other kind of entry makes the package corrupt.
Status readPictures(const QString& folderPath, PictureStore& store) {
    if (entryKind(folderPath) != EntryKind::Folder) return Status();
    const QDir folder(folderPath);
    const QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (entryKind(path) == EntryKind::Folder) continue;
        Result<QByteArray> bytes =
            WorkWithFileFormat::readFile(path, PictureDecoder::maximumFileSize);
        if (!bytes) return corruptFile();
        store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withBytes(std::move(bytes).value(), name));
    }
    return Status();
}

QString systemReason(int error) { return qt_error_string(error); }

QString cannotWrite(const QString& name, int error) {
    return tr("\u201C%1\u201D could not be written (%2)").arg(name, systemReason(error));
}

Error saveFailure(const QString& reason) {
    return Error{QString(), CollageDocument::couldNotSaveMessage(reason)};
}

// Writes a new file and waits until its bytes are on the disk. name only serves the message.
Status writeSyncedFile(const QString& path, const QByteArray& bytes, const QString& name) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return saveFailure(cannotWrite(name, errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written,
                                      static_cast<size_t>(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            return saveFailure(cannotWrite(name, error));
        }
        written += count;
    }
    // A full disk or a failing device may only show here or at close.
    if (::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        return saveFailure(cannotWrite(name, error));
    }
    if (::close(descriptor) != 0) return saveFailure(cannotWrite(name, errno));
    return Status();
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
    if (!hasPackageName(path) || !QFileInfo(path).isDir()) {
        return Error{QString(), couldOpenOnlyMessage()};
    }
    const QDir package(QFileInfo(path).absoluteFilePath());
    auto document = std::make_unique<CollageDocument>();

    // A folder, link, FIFO or device named "lattix.design" is refused here with the missing one.
    Result<QByteArray> design =
        WorkWithFileFormat::readFile(package.filePath(QLatin1StringView(designFileName)));
    if (!design) return design.error();

    const Status pictures =
        readPictures(package.filePath(QLatin1StringView(imagesFolderName)), document->m_store);
    if (!pictures) return pictures.error();

    // Neither is needed to open the project, so one that cannot be read is left out.
    Result<QByteArray> preview = WorkWithFileFormat::readFile(
        package.filePath(QLatin1StringView(previewFileName)), PictureDecoder::maximumFileSize);
    if (preview) document->m_previewImage = std::move(preview).value();
    const Result<QByteArray> templateInfo = WorkWithFileFormat::readFile(
        package.filePath(QLatin1StringView(templateInfoFileName)), maximumTemplateInfoSize);
    if (templateInfo) document->m_templateInfoDict = parseTemplateInfo(templateInfo.value());

    // The damaged envelope is reported before the newer version.
    const Result<QByteArray> payload = WorkWithFileFormat::readPayload(design.value());
    if (!payload) return payload.error();
    document->m_jsonData = std::move(design).value();
    return document;
}

Status CollageDocument::writeToPackage(const QString& path, const QByteArray& designFileData,
                                       const QStringList& allPicturesInUse) const {
    if (!hasPackageName(path)) return Error{QString(), useSaveAsMessage()};
    const QFileInfo target(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString targetPath = target.filePath();
    const QString parent = target.absolutePath();
    const QString packageName = target.fileName();
    const auto goOn = [this](SaveStep step) {
        return m_saveStepHook ? m_saveStepHook(step) : Status();
    };

    const QString newPath = siblingPath(parent, packageName, "saving");
    if (::mkdir(QFile::encodeName(newPath).constData(), 0777) != 0) {
        return saveFailure(tr("the folder \u201C%1\u201D cannot be written to (%2)")
                               .arg(QDir::toNativeSeparators(parent), systemReason(errno)));
    }
    FolderRemover newPackage(newPath);

    const QString imagesName = QLatin1StringView(imagesFolderName);
    const QString imagesPath = newPath + u'/' + imagesName;
    if (::mkdir(QFile::encodeName(imagesPath).constData(), 0777) != 0) {
        return saveFailure(cannotWrite(imagesName, errno));
    }
    const QSet<QString> inUse(allPicturesInUse.cbegin(), allPicturesInUse.cend());
    QSet<QString> taken;
    for (const std::unique_ptr<PVRegularFileWrapperContainer>& container :
         m_store.imageWrapperContainers()) {
        if (!inUse.contains(container->md5())) continue;
        const QString name = uniqueFileName(container->regularFileWrapperPrefferedName(), taken);
        const Result<QByteArray> bytes = container->storedBytes();
        if (!bytes) {
            return saveFailure(tr("the picture \u201C%1\u201D could not be read")
                                   .arg(container->regularFileWrapperPrefferedName()));
        }
        const Status written =
            writeSyncedFile(imagesPath + u'/' + name, bytes.value(), imagesName + u'/' + name);
        if (!written) return written;
    }
    syncFolder(imagesPath);
    if (Status step = goOn(SaveStep::PicturesWritten); !step) return step;

    const QString designName = QLatin1StringView(designFileName);
    if (Status written = writeSyncedFile(newPath + u'/' + designName, designFileData, designName);
        !written) {
        return written;
    }
    syncFolder(newPath);
    if (Status step = goOn(SaveStep::DesignWritten); !step) return step;

    // The old package steps aside under a name of its own, so that it can come back should the
    // new one fail to move in; a rename within one folder is all or nothing.
    const bool replacing = entryKind(targetPath) != EntryKind::Missing;
    const QString oldPath = replacing ? siblingPath(parent, packageName, "old") : QString();
    const auto putBack = [&](Error error) {
        if (::rename(QFile::encodeName(oldPath).constData(),
                     QFile::encodeName(targetPath).constData()) != 0) {
            error.message += u' ' + tr("The previous version of the project is kept as "
                                       "\u201C%1\u201D.")
                                        .arg(QDir::toNativeSeparators(oldPath));
        }
        return error;
    };
    const auto cannotReplace = [&](int error) {
        return saveFailure(
            tr("\u201C%1\u201D could not be replaced (%2)").arg(packageName, systemReason(error)));
    };
    if (replacing) {
        if (::rename(QFile::encodeName(targetPath).constData(),
                     QFile::encodeName(oldPath).constData()) != 0) {
            return cannotReplace(errno);
        }
        if (Status step = goOn(SaveStep::OldPackageMovedAside); !step) {
            return putBack(step.error());
        }
    }
    if (::rename(QFile::encodeName(newPath).constData(),
                 QFile::encodeName(targetPath).constData()) != 0) {
        const Error error = cannotReplace(errno);
        return replacing ? putBack(error) : error;
    }
    newPackage.release();
    syncFolder(parent);
    // The new package is in place: an old one that cannot be removed costs space, not the save.
    if (replacing) removeEntry(oldPath);
    return Status();
}

Status CollageDocument::saveCollage(const QString& path, const Collage& collage) const {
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
    // The list does not change meanwhile, and each container guards its own drawing image.
    parallelFor(
        static_cast<std::size_t>(ids.size()), defaultThreadCount(),
        [&](std::size_t i) {
            if (PVRegularFileWrapperContainer* container =
                    m_store.getFileWrapperContainer(ids[static_cast<qsizetype>(i)])) {
                // Only the cache matters here; the callers ask for the image afterwards.
                static_cast<void>(
                    container->drawingImageForExistingPicturesCount(existingPicturesCount));
            }
        },
        {});
}

Result<QString> CollageDocument::addImageFromPath(const QString& path, qint64 mosaicWidth,
                                                  qint64 mosaicHeight, qint64 existingPicturesCount,
                                                  bool saveLarge) {
    Result<std::unique_ptr<PVRegularFileWrapperContainer>> made =
        PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
            path, mosaicWidth, mosaicHeight, existingPicturesCount, saveLarge,
            m_store.temporaryFolder());
    if (!made) return made.error();
    const QString id = made.value()->md5();
    m_store.addImage(std::move(made).value());
    return id;
}

QString CollageDocument::couldOpenOnlyMessage() {
    return tr("Quillon can open .%1 files only.").arg(QLatin1StringView(packageExtension));
}

QString CollageDocument::useSaveAsMessage() {
    return tr("\nUse 'File -> Save As' menu to save this file.");
}

QString CollageDocument::couldNotSaveMessage(const QString& reason) {
    return tr("The project could not be saved: %1.").arg(reason);
}

}  // namespace quillon
