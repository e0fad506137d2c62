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
// Reading keeps every picture's bytes in memory, so that a save replacing the package folder
// (including the one the document was opened from) never pulls a picture away from under the
// open document. The design and the pictures are read from regular files only: a folder, FIFO,
// device, socket or link in their place makes the whole package corrupt, since a package this
// program wrote never holds one and reading through it could hang or leave the package. A
// preview or template description that is no readable regular file is left out.
//
// A save writes the new package into a sibling folder, flushes it to disk and only then swaps it
// in for the old one, so that a failed save leaves the old package as it was.
class CollageDocument : public CollagePictureSource {
public:
    // The template description a package may carry: its keys and string values.
    using TemplateInfo = QMap<QString, QString>;

    // The points of a save after which the hook set by setSaveStepHook is asked to go on.
    enum class SaveStep { PicturesWritten, DesignWritten, OldPackageMovedAside };
    using SaveStepHook = std::function<Status(SaveStep)>;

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
    // checked (envelope and version) but not parsed, and the pictures are not decoded.
    [[nodiscard]] static Result<std::unique_ptr<CollageDocument>> readFromPackage(
        const QString& path);

    // Writes a package at path holding designFileData as "lattix.design" and, in "Images", every
    // stored picture whose id is in allPicturesInUse, each under its preferred name made unique
    // within the folder. An existing package at path is replaced only once the new one is
    // complete; on failure it is left as it was and the error says why.
    [[nodiscard]] Status writeToPackage(const QString& path, const QByteArray& designFileData,
                                        const QStringList& allPicturesInUse) const;

    // writeToPackage with the collage's design in its envelope and its pictures. A design that
    // cannot be written as JSON (a setting that is not a number) is refused before anything is
    // written.
    [[nodiscard]] Status saveCollage(const QString& path, const Collage& collage) const;

    // For tests: called between the steps of every save; an error stops the save there as a
    // failing disk would.
    void setSaveStepHook(SaveStepHook hook) { m_saveStepHook = std::move(hook); }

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
    // The bytes of "preview.jpeg"; none when the package has no readable one. Nothing uses it.
    [[nodiscard]] const std::optional<QByteArray>& previewImage() const { return m_previewImage; }

    // The picture source of the collage, answered from the store.
    QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) override;
    QImage getCompleteSizeImage(const QString& id) override;
    // Makes the drawing images on every core; the store's containers cache them.
    void prefetchDrawingSizeImages(const QStringList& ids, qint64 existingPicturesCount) override;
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
    [[nodiscard]] static QString useSaveAsMessage();
    [[nodiscard]] static QString couldNotSaveMessage(const QString& reason);

private:
    PictureStore m_store;
    std::optional<QByteArray> m_jsonData;
    std::optional<TemplateInfo> m_templateInfoDict;
    std::optional<QByteArray> m_previewImage;
    SaveStepHook m_saveStepHook;
};

}  // namespace quillon
