#pragma once

#include "document/pvregularfilewrappercontainer.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;

namespace quillon {

// The pictures of one open project, in the order they were stored, answered by picture id. An id
// lookup takes constant time: beside the list lies a table from each id to the position of the
// first container holding it, which is the one every request is answered from.
//
// The store owns a temporary folder, made when the store is and removed with everything in it
// when the store (the document) goes; imports made for this store write their copies there
// (see temporaryFolder()).
//
// Threads: the list is changed on the document's thread only. The requests (lookups, complete
// and drawing images) may come from several threads at once while nobody changes the list, as
// when a generation worker runs behind a modal sheet.
class PictureStore {
public:
    using Containers = std::vector<std::unique_ptr<PVRegularFileWrapperContainer>>;

    PictureStore();
    ~PictureStore();
    PictureStore(PictureStore&&) noexcept;
    PictureStore& operator=(PictureStore&&) noexcept;
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    [[nodiscard]] const Containers& imageWrapperContainers() const { return m_containers; }

    // The folder for the copies that imports make for this store (pass it as the tempFolder of
    // an import on any thread); empty when none could be made, and imports then keep their
    // copies in memory.
    [[nodiscard]] QString temporaryFolder() const;

    // The first container whose id is id; null when none is.
    [[nodiscard]] PVRegularFileWrapperContainer* getFileWrapperContainer(const QString& id) const;

    // Appends the container unless one with the same id is stored already; the new one is then
    // dropped (and its temporary file with it). Answers whether it was appended.
    bool addImage(std::unique_ptr<PVRegularFileWrapperContainer> container);
    void addImages(Containers containers);

    // Appends without looking for an equal id, as a package reader fills the list: requests are
    // still answered by the first container of an id.
    void appendImageWrapperContainer(std::unique_ptr<PVRegularFileWrapperContainer> container);

    // Removes the container that requests for id are answered from, if any; a later container
    // with the same id then answers them.
    void removeImage(const QString& id);
    void removeImages(const QStringList& ids);

    // Null when the id is unknown or its stored bytes are no picture.
    [[nodiscard]] QImage getCompleteSizeImage(const QString& id) const;
    [[nodiscard]] QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) const;

private:
    void index(qsizetype position);
    void rebuildIndex();

    // Declared first so that it is removed last, after the containers have removed their files.
    std::unique_ptr<QTemporaryDir> m_temporaryFolder;
    Containers m_containers;
    QHash<QString, qsizetype> m_positionById;
};

}  // namespace quillon
