#include "app/core/addpicturesjob.h"

#include "app/core/utilityfunctions.h"
#include "document/memorybudget.h"
#include "document/pictureimport.h"
#include "model/pvupdateprogress.h"
#include "mosaic/facedetector.h"

#include <utility>
#include <vector>

namespace quillon {

AddPicturesResult addPicturesBackgroundOperation(const AddPicturesInput& input,
                                                 PVUpdateProgress& progress, int threadCount) {
    int unnamable = 0;
    const QStringList files = UtilityFunctions::flattenPaths(input.paths, &unnamable);
    std::vector<QRectF> faces(static_cast<std::size_t>(files.size()));

    MemoryBudget ownBudget;
    MemoryBudget& budget = input.decodeBudget ? *input.decodeBudget : ownBudget;
    auto imported = importPictures(
        files, input.mosaicWidth, input.mosaicHeight, input.existingPicturesCount, false,
        input.tempFolder, budget, threadCount, &progress,
        [&faces, &input](int index, const PVRegularFileWrapperContainer& container,
                         const QImage& fullImage) {
            if (!input.detectFaces || input.existingIds.contains(container.md5())) return;
            faces[static_cast<std::size_t>(index)] = FaceDetector::faceRectInImage(fullImage);
        });

    AddPicturesResult result;
    // Files whose names cannot be opened could not be added either.
    result.skippedFiles = unnamable;
    QSet<QString> taken;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        if (!imported[i]) {
            ++result.skippedFiles;
            continue;
        }
        std::unique_ptr<PVRegularFileWrapperContainer> container = std::move(imported[i]).value();
        const QString id = container->md5();
        const QImage drawingImage = container->dwgImage();
        if (drawingImage.isNull()) {
            ++result.skippedFiles;
            continue;
        }
        if (input.existingIds.contains(id) || taken.contains(id)) {
            ++result.duplicates;
            continue;
        }
        taken.insert(id);
        result.ids << id;
        result.drawingImages[id] = drawingImage;
        result.paths[id] = files[static_cast<qsizetype>(i)];
        if (!faces[i].isEmpty()) result.faceRects[id] = faces[i];
        result.containers.push_back(std::move(container));
    }
    return result;
}

}  // namespace quillon
