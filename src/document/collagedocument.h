#pragma once

#include "base/result.h"
#include "document/packagelock.h"
#include "document/packagesave.h"
#include "document/picturestore.h"
#include "document/pvregularfilewrappercontainer.h"
#include "model/collagepicturesource.h"
#include "mosaic/collagefactory.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class Collage;

// The document of one open project: the pictures it stores, the design file and the template
// information read from its package, and the reading and writing of that package.
//
// A package is a folder named "<name>.quillonproj" holding "lattix.design" (the envelope around
// the design JSON) and "Images" (one file per stored picture; the names carry no meaning, a
// picture is known by the MD5 of its bytes), and perhaps "preview.jpeg" and "TemplateInfo.plist",
// which are read but never written.
//
// Reading costs what the design needs: the design and the template description are read, while
// the entries of "Images" are only listed; the store reads a picture's file when its id or its
// image is first asked for (see PictureStore). Only regular files are read, never through a
// link: a design that is no readable regular file makes the package corrupt, while an entry of
// "Images" that is no regular file (a folder, FIFO, device, socket or link, which a package this
// program wrote never holds) is no stored picture and is left out, as is one larger than any
// picture. An "Images" that is there but cannot be listed whole (no permission, a failing disk,
// no folder) refuses the package, untouched, as a damaged design does: opened without its
// pictures, the next save would lose them. A preview or template description that is no
// readable regular file is left out.
//
// A save runs in the three steps PackageSave describes: taken down here, written anywhere, and
// settled here. It takes no picture away from the open document: pictures whose files lay in the
// package it replaces are read from the new package, or first carried into the store's temporary
// folder when the new package does not keep them. A picture of the package that could not be
// read (no permission, a failing disk) is not taken for gone: while the design names pictures
// the store cannot find, the save carries such files over unchanged.
//
// One process at a time owns a package: while a document has one open, and while it saves to
// one, it holds the package's PackageLock. Opening a package that another process holds, or
// saving to one, is refused; nothing that a live process holds is removed or rewritten.
class CollageDocument : public CollagePictureSource {
public:
    // The template description a package may carry: its keys and string values.
    using TemplateInfo = QMap<QString, QString>;

    using SaveStep = PackageSave::Step;
    using SaveStepAnswer = PackageSave::StepAnswer;
    using SaveStepHook = PackageSave::StepHook;

    static constexpr const char* packageExtension = "quillonproj";
    static constexpr const char* designFileName = "lattix.design";
    static constexpr const char* imagesFolderName = "Images";
    static constexpr const char* previewFileName = "preview.jpeg";
    static constexpr const char* templateInfoFileName = "TemplateInfo.plist";
    // No template description comes near this.
    static constexpr qint64 maximumTemplateInfoSize = 1024 * 1024;

    CollageDocument();
    ~CollageDocument() override;
    CollageDocument(const CollageDocument&) = delete;
    CollageDocument& operator=(const CollageDocument&) = delete;

    // Opens the package at path: a folder whose name ends in ".quillonproj", or a link to one,
    // which is followed (see PackagePath). The design is checked (envelope and version) but not
    // parsed, and the pictures are not read. What an interrupted save left beside the package is
    // repaired first (see openingNotice()). A package that another process has open is refused
    // (openElsewhereMessage()); one that another document of this process has open is opened
    // without the lock, and saved only once that document has let go of it (the save then takes
    // it).
    [[nodiscard]] static Result<std::unique_ptr<CollageDocument>> readFromPackage(
        const QString& path);
    // Reads this document's package again (Revert), the new document sharing this one's lock, so
    // that the package stays owned while both live and after this one goes.
    [[nodiscard]] Result<std::unique_ptr<CollageDocument>> readAgain() const;

    // What the user must be told about an opened package although it opened: that an
    // interrupted save was undone. None when there is nothing to tell.
    [[nodiscard]] const std::optional<Error>& openingNotice() const { return m_openingNotice; }

    // The real package the document was read from or last saved to (PackagePath::resolve); empty
    // for a new document.
    [[nodiscard]] const QString& packagePath() const { return m_packagePath; }

    // Step 1 of a save (see PackageSave), on the document's thread: takes down a package at path
    // holding designFileData as "lattix.design" and, in "Images", every stored picture whose id is
    // in allPicturesInUse, each under its preferred name made unique within the folder (a picture
    // carried over from the package being replaced keeps its name). Where path is a link to a
    // package, that package is replaced in place and the link kept. Refused when path is no
    // package name, a link that leads nowhere, or another process has the package open. Until
    // finishSave, the document must not be saved again; pictures may be added or removed
    // meanwhile, and the files the save reads stay until it ends.
    [[nodiscard]] Result<std::unique_ptr<PackageSave>> prepareSave(
        const QString& path, const QByteArray& designFileData, const QStringList& allPicturesInUse);
    // Step 3, on the document's thread, after save->write(): once the new package is in place,
    // the store reads its pictures from there and the document owns that package. Answers the
    // save's outcome; on failure the package at the path is as it was.
    Status finishSave(std::unique_ptr<PackageSave> save);

    // The three steps at once: writes the package and answers as finishSave does. An existing
    // package at path is replaced only once the new one is complete.
    [[nodiscard]] Status writeToPackage(const QString& path, const QByteArray& designFileData,
                                        const QStringList& allPicturesInUse);

    // writeToPackage with the collage's design in its envelope and its pictures. A design that
    // cannot be written as JSON (a setting that is not a number) is refused before anything is
    // written.
    [[nodiscard]] Status saveCollage(const QString& path, const Collage& collage);
    // Step 1 of saveCollage.
    [[nodiscard]] Result<std::unique_ptr<PackageSave>> prepareCollageSave(const QString& path,
                                                                          const Collage& collage);
    // Step 1 of saveCollage for a copy of the collage that the save keeps, and writes as JSON
    // only on the writing thread (a copy such as an undo snapshot costs the window's thread
    // less than the JSON). A design that cannot be written as JSON fails the write.
    [[nodiscard]] Result<std::unique_ptr<PackageSave>> prepareCollageSave(
        const QString& path, std::unique_ptr<const Collage> copy);

    // For tests: asked after every step of every save how to go on.
    void setSaveStepHook(SaveStepHook hook) { m_saveStepHook = std::move(hook); }
    // The largest design file a save writes; a larger design is refused before anything is
    // written. The reader's own limit unless a test sets a smaller one.
    void setMaximumDesignFileSize(qint64 bytes) { m_maximumDesignFileSize = bytes; }
    // The most the reader's parse of a design may charge (see collageFromJsonData); a design
    // that would take more is refused before anything is written. The reader's own budget unless
    // a test sets a smaller one.
    void setDesignParseBudget(quint64 bytes) { m_designParseBudget = bytes; }
    // For tests: saves as on a file system that cannot exchange two folders.
    void setFolderExchangeUsed(bool used) { m_folderExchangeUsed = used; }

    // The threads that decode the pictures of a design being opened; all cores by default.
    void setThreadCount(int threadCount) { m_threadCount = threadCount; }

    [[nodiscard]] PictureStore& pictureStore() { return m_store; }
    [[nodiscard]] const PictureStore& pictureStore() const { return m_store; }

    // The whole "lattix.design" file of an opened package, envelope included; none for a new
    // document.
    [[nodiscard]] const std::optional<QByteArray>& jsonData() const { return m_jsonData; }
    void setJsonData(std::optional<QByteArray> data) { m_jsonData = std::move(data); }
    // "TemplateInfo.plist" when it is a property-list dictionary of strings; none otherwise.
    [[nodiscard]] const std::optional<TemplateInfo>& templateInfoDict() const {
        return m_templateInfoDict;
    }
    // The bytes of "preview.jpeg" of the package the document was opened from, read now; none
    // when there is no readable one (any more). Nothing uses it.
    [[nodiscard]] std::optional<QByteArray> previewImage() const;

    // The picture source of the collage, answered from the store.
    QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) override;
    QImage getCompleteSizeImage(const QString& id) override;
    // Makes the drawing images on the document's threads; the store's containers cache them.
    void prefetchDrawingSizeImages(const QStringList& ids, qint64 existingPicturesCount) override;
    // Through the store's decoder and memory budget; null for anything it refuses.
    QImage getOriginalImage(const QString& path,
                            const std::function<QSize(QSize uprightSize)>& sizeFor) override;
    // Makes the project's copy of the picture file in the store's temporary folder and stores
    // it (a picture already stored is kept once); answers its id.
    Result<QString> addImageFromPath(const QString& path, qint64 mosaicWidth, qint64 mosaicHeight,
                                     qint64 existingPicturesCount, bool saveLarge) override;

    [[nodiscard]] PVRegularFileWrapperContainer* getFileWrapperContainer(const QString& id) const {
        return m_store.getFileWrapperContainer(id);
    }
    bool addImage(std::unique_ptr<PVRegularFileWrapperContainer> container) {
        return m_store.addImage(std::move(container));
    }
    void addImages(PictureStore::Containers containers) {
        m_store.addImages(std::move(containers));
    }
    void removeImage(const QString& id) { m_store.removeImage(id); }
    void removeImages(const QStringList& ids) { m_store.removeImages(ids); }

    [[nodiscard]] static QString couldOpenOnlyMessage();
    [[nodiscard]] static QString doesNotExistMessage(const QString& path);
    [[nodiscard]] static Error saveUndoneNotice(const QString& path);
    // Why a package whose "Images" cannot be read is refused; reason is the system's.
    [[nodiscard]] static QString picturesUnreadableMessage(const QString& path,
                                                           const QString& reason);
    [[nodiscard]] static QString useSaveAsMessage();
    [[nodiscard]] static QString couldNotSaveMessage(const QString& reason);
    // Why a save whose new package is in place, though it could not be made sure to be on the
    // disk, reports all the same; keptOld, when not empty, holds the version it replaced.
    [[nodiscard]] static Error unconfirmedSaveError(const QString& packageName,
                                                    const QString& reason, const QString& keptOld);
    // Why a package that another process has open is refused.
    [[nodiscard]] static Error openElsewhereError(const QString& path);

private:
    [[nodiscard]] static Result<std::unique_ptr<CollageDocument>> read(
        const QString& path, std::shared_ptr<PackageLock> lock);

    PictureStore m_store;
    std::optional<QByteArray> m_jsonData;
    std::optional<TemplateInfo> m_templateInfoDict;
    QString m_previewPath;
    std::optional<Error> m_openingNotice;
    QString m_packagePath;
    // Held while the package is open; shared with a document read again from it.
    std::shared_ptr<PackageLock> m_lock;
    SaveStepHook m_saveStepHook;
    qint64 m_maximumDesignFileSize = WorkWithFileFormat::maximumFileSize;
    quint64 m_designParseBudget = kDesignParseBudget;
    bool m_folderExchangeUsed = true;
    int m_threadCount = 0;
};

}  // namespace quillon
