#include "document/pictureimport.h"

#include "base/parallelfor.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace quillon {

std::vector<Result<std::unique_ptr<PVRegularFileWrapperContainer>>> importPictures(
    const QStringList& paths, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, MemoryBudget& budget, int threadCount,
    PVUpdateProgress* progress, const ImportedPictureHandler& whenImported) {
    using Answer = Result<std::unique_ptr<PVRegularFileWrapperContainer>>;
    const int total = static_cast<int>(paths.size());
    std::vector<std::optional<Answer>> answerSlots(static_cast<size_t>(total));
    std::mutex progressMutex;
    qint64 read = 0;

    const auto importOne = [&](int index) -> Answer {
        const QString& path = paths[index];
        try {
            Answer answer =
                PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
                    path, mosaicWidth, mosaicHeight, existingPicturesCount, saveLarge, tempFolder,
                    &budget);
            if (answer) {
                const PVRegularFileWrapperContainer& container = *answer.value();
                const PictureDrawingImages images =
                    container.drawingImageForExistingPicturesCount(existingPicturesCount, &budget);
                if (whenImported) whenImported(index, container, images.fullImage);
            }
            return answer;
        } catch (const std::bad_alloc&) {
            return Error{QString(),
                         QCoreApplication::translate(
                             "PictureImport", "There is not enough memory to add \u201C%1\u201D.")
                             .arg(QFileInfo(path).fileName())};
        }
    };

    // Fewer threads only make the import slower, never different.
    parallelFor(
        static_cast<std::size_t>(total), threadCount <= 0 ? defaultThreadCount() : threadCount,
        [&](std::size_t index) {
            answerSlots[index].emplace(importOne(static_cast<int>(index)));
            if (progress && answerSlots[index]->ok()) {
                const std::lock_guard<std::mutex> lock(progressMutex);
                progress->updateProgressWithString(PVUpdateProgress::progressCountText(++read));
            }
        });

    std::vector<Answer> answers;
    answers.reserve(answerSlots.size());
    for (std::optional<Answer>& slot : answerSlots) answers.push_back(std::move(*slot));
    return answers;
}

}  // namespace quillon
