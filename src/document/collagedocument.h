#pragma once

#include "base/result.h"
#include "document/picturestore.h"
#include "document/pvregularfilewrappercontainer.h"
#include "model/collagepicturesource.h"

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
// picture. A preview or template description that is no readable regular file is left out too.
//
// A save writes the new package into a hidden sibling folder, flushes it to disk and only then
// exchanges it with the old one in one step (renameat2 with RENAME_EXCHANGE), then removes the
// old one; a failed save leaves the old package as it was. Where the file system cannot exchange
// two folders, the old package is renamed aside and the new one renamed in; a crash between the
// two is repaired at the next open or save of the package, which puts the old one back and says
// so. Hidden folders that an interrupted save left beside a package are removed then as well.
// A save takes no picture away from the open document: pictures whose files lay in the package
// it replaces are read from the new package, or first copied into the store's temporary folder
// when the new package does not keep them.
class CollageDocument : public CollagePictureSource {
public:
    // The template description a package may carry: its keys and string values.
    using TemplateInfo = QMap<QString, QString>;

    // The points of a save, after each file-system step, at which the hook set by
    // setSaveStepHook is asked how to go on.
    enum class SaveStep {
        StagingFolderMade,
        ImagesFolderMade,
        // Once after each picture.
        PictureWritten,
        PicturesWritten,
        // The new package is complete beside the old one.
        DesignWritten,
        // The new package is in place and the old one beside it.
        PackagesExchanged,
        // Where the file system cannot exchange: the old package is beside the path...
        OldPackageMovedAside,
        // ...and the new package in place (also the step of a save where there was none).
        NewPackageMovedIn,
        OldPackageRemoved,
    };
    // Fail stops the save as a failing disk would: it undoes what it did, unless the new package
    // is in place already, when the save has gone through and only the old one stays behind.
    // Crash stops it dead, leaving everything as a power cut would.
    enum class SaveStepAnswer { GoOn, Fail, Crash };
    using SaveStepHook = std::function<SaveStepAnswer(SaveStep)>;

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

    // Opens the package at path: a folder whose name ends in ".quillonproj". The design is
    // checked (envelope and version) but not parsed, and the pictures are not read. What an
    // interrupted save left beside the package is repaired first (see openingNotice()).
    [[nodiscard]] static Result<std::unique_ptr<CollageDocument>> readFromPackage(
        const QString& path);

    // What the user must be told about an opened package although it opened: that an
    // interrupted save was undone. None when there is nothing to tell.
    [[nodiscard]] const std::optional<Error>& openingNotice() const { return m_openingNotice; }

    // Writes a package at path holding designFileData as "lattix.design" and, in "Images", every
    // stored picture whose id is in allPicturesInUse, each under its preferred name made unique
    // within the folder. An existing package at path is replaced only once the new one is
    // complete; on failure it is left as it was and the error says why. Runs on the document's
    // thread while nobody asks for images: it may move where the store's pictures are read from.
    [[nodiscard]] Status writeToPackage(const QString& path, const QByteArray& designFileData,
                                        const QStringList& allPicturesInUse);

    // writeToPackage with the collage's design in its envelope and its pictures. A design that
    // cannot be written as JSON (a setting that is not a number) is refused before anything is
    // written.
    [[nodiscard]] Status saveCollage(const QString& path, const Collage& collage);

    // For tests: asked after every step of every save how to go on.
    void setSaveStepHook(SaveStepHook hook) { m_saveStepHook = std::move(hook); }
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
    [[nodiscard]] static QString useSaveAsMessage();
    [[nodiscard]] static QString couldNotSaveMessage(const QString& reason);

private:
    PictureStore m_store;
    std::optional<QByteArray> m_jsonData;
    std::optional<TemplateInfo> m_templateInfoDict;
    QString m_previewPath;
    std::optional<Error> m_openingNotice;
    SaveStepHook m_saveStepHook;
    bool m_folderExchangeUsed = true;
    int m_threadCount = 0;
};

}  // namespace quillon
