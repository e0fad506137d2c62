/*
 * Runs the add-pictures job: flattens the paths to files, imports them with two callbacks, then
 * walks the results in path order to fill an AddPicturesResult. The first callback stores a face
 * rectangle under the file's index. The second settles each decoded copy's verdict against the
 * library's ids and a set of ids already taken. faces and verdicts are sized like files and
 * indexed by the same position as the imported results.
 */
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
    // With no budget from the caller, the decodes are bounded by one local to this call.
    MemoryBudget& budget = input.decodeBudget ? *input.decodeBudget : ownBudget;
    // Decided in input order for each file whose copy decodes: a picture joins unless the
    // library has it or it came earlier.
    enum class Verdict : char { NoPicture, Joined, Duplicate };
    std::vector<Verdict> verdicts(static_cast<std::size_t>(files.size()), Verdict::NoPicture);
    QSet<QString> taken;
    auto imported = importPictures(
        files, input.mosaicWidth, input.mosaicHeight, input.existingPicturesCount, false,
        input.tempFolder, budget, threadCount, &progress,
        [&faces, &input](int index, const PVRegularFileWrapperContainer&, const QImage& fullImage) {
            if (!input.detectFaces) return;
            faces[static_cast<std::size_t>(index)] = FaceDetector::faceRectInImage(fullImage);
        },
        [&verdicts, &taken, &input](int index, const PVRegularFileWrapperContainer& container) {
            const QString id = container.md5();
            const bool joins = !input.existingIds.contains(id) && !taken.contains(id);
            // Recording the id is what turns a later file with the same bytes, hence the same md5,
            // into a Duplicate.
            if (joins) taken.insert(id);
            verdicts[static_cast<std::size_t>(index)] =
                joins ? Verdict::Joined : Verdict::Duplicate;
            return joins;
        });

    AddPicturesResult result;
    // Files whose names cannot be opened could not be added either.
    result.skippedFiles = unnamable;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        // A copy that imported but was refused counts as a duplicate, not a skip. A failed import,
        // or a verdict still NoPicture, falls to skippedFiles on the next test.
        if (imported[i] && verdicts[i] == Verdict::Duplicate) {
            ++result.duplicates;
            continue;
        }
        if (!imported[i] || verdicts[i] != Verdict::Joined) {
            ++result.skippedFiles;
            continue;
        }
        std::unique_ptr<PVRegularFileWrapperContainer> container = std::move(imported[i]).value();
        const QImage drawingImage = container->dwgImage();
        // A decoded copy without a drawing image is skipped before anything is recorded, so ids,
        // drawingImages, paths and containers stay in step.
        if (drawingImage.isNull()) {
            ++result.skippedFiles;
            continue;
        }
        const QString id = container->md5();
        result.ids << id;
        result.drawingImages[id] = drawingImage;
        result.paths[id] = files[static_cast<qsizetype>(i)];
        // faces[i] stays an empty rectangle when detection is off or found nothing, so only real
        // faces reach faceRects.
        if (!faces[i].isEmpty()) result.faceRects[id] = faces[i];
        result.containers.push_back(std::move(container));
    }
    return result;
}

}  // namespace quillon
