#include "document/picturestore.h"

#include "base/programmererror.h"

#include <QDir>
#include <QTemporaryDir>

#include <utility>

namespace quillon {

PictureStore::PictureStore()
    : m_temporaryFolder(
          std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillon-XXXXXX"))) {}

PictureStore::~PictureStore() = default;
PictureStore::PictureStore(PictureStore&&) noexcept = default;
PictureStore& PictureStore::operator=(PictureStore&&) noexcept = default;

QString PictureStore::temporaryFolder() const {
    return m_temporaryFolder && m_temporaryFolder->isValid() ? m_temporaryFolder->path()
                                                             : QString();
}

PVRegularFileWrapperContainer* PictureStore::getFileWrapperContainer(const QString& id) const {
    const auto found = m_positionById.constFind(id);
    return found == m_positionById.cend() ? nullptr : m_containers[*found].get();
}

bool PictureStore::addImage(std::unique_ptr<PVRegularFileWrapperContainer> container) {
    if (!container) throw ProgrammerError("addImage given no container");
    if (m_positionById.contains(container->md5())) return false;
    m_containers.push_back(std::move(container));
    index(qsizetype(m_containers.size()) - 1);
    return true;
}

void PictureStore::addImages(Containers containers) {
    for (std::unique_ptr<PVRegularFileWrapperContainer>& container : containers) {
        addImage(std::move(container));
    }
}

void PictureStore::appendImageWrapperContainer(
    std::unique_ptr<PVRegularFileWrapperContainer> container) {
    if (!container) throw ProgrammerError("appendImageWrapperContainer given no container");
    m_containers.push_back(std::move(container));
    index(qsizetype(m_containers.size()) - 1);
}

void PictureStore::removeImage(const QString& id) {
    const auto found = m_positionById.constFind(id);
    if (found == m_positionById.cend()) return;
    m_containers.erase(m_containers.begin() + *found);
    // Every later position moves, and a later container with the same id takes over.
    rebuildIndex();
}

void PictureStore::removeImages(const QStringList& ids) {
    for (const QString& id : ids) removeImage(id);
}

QImage PictureStore::getCompleteSizeImage(const QString& id) const {
    const PVRegularFileWrapperContainer* container = getFileWrapperContainer(id);
    return container ? container->fullSizeImage() : QImage();
}

QImage PictureStore::getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) const {
    const PVRegularFileWrapperContainer* container = getFileWrapperContainer(id);
    return container
               ? container->drawingImageForExistingPicturesCount(existingPicturesCount).drawingImage
               : QImage();
}

void PictureStore::index(qsizetype position) {
    // The first container of an id keeps answering for it.
    const QString id = m_containers[position]->md5();
    if (!m_positionById.contains(id)) m_positionById.insert(id, position);
}

void PictureStore::rebuildIndex() {
    m_positionById.clear();
    for (qsizetype position = 0; position < qsizetype(m_containers.size()); ++position) {
        index(position);
    }
}

}  // namespace quillon
