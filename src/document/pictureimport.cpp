#include "document/pictureimport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quillon {

std::vector<Result<std::unique_ptr<PVRegularFileWrapperContainer>>> importPictures(
    const QStringList& paths, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, int threadCount,
    const PictureImportProgress& progress, const ImportedPictureHandler& whenImported) {
    using Answer = Result<std::unique_ptr<PVRegularFileWrapperContainer>>;
    const int total = static_cast<int>(paths.size());
    std::vector<std::optional<Answer>> answerSlots(static_cast<size_t>(total));
    std::atomic<int> nextIndex{0};
    std::mutex progressMutex;
    int done = 0;

    const auto importOne = [&](int index) -> Answer {
        const QString& path = paths[index];
        try {
            Answer answer =
                PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
                    path, mosaicWidth, mosaicHeight, existingPicturesCount, saveLarge, tempFolder);
            if (answer) {
                const PVRegularFileWrapperContainer& container = *answer.value();
                const PictureDrawingImages images =
                    container.drawingImageForExistingPicturesCount(existingPicturesCount);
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

    const auto work = [&] {
        for (int index = nextIndex.fetch_add(1); index < total; index = nextIndex.fetch_add(1)) {
            answerSlots[static_cast<size_t>(index)].emplace(importOne(index));
            if (progress) {
                const std::lock_guard<std::mutex> lock(progressMutex);
                progress(++done, total);
            }
        }
    };

    if (threadCount <= 0) threadCount = static_cast<int>(std::thread::hardware_concurrency());
    const int workers = std::clamp(threadCount, 1, std::max(total, 1));
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(workers - 1));
    for (int i = 1; i < workers; ++i) {
        // Fewer threads only make the import slower, never different.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();

    std::vector<Answer> answers;
    answers.reserve(answerSlots.size());
    for (std::optional<Answer>& slot : answerSlots) answers.push_back(std::move(*slot));
    return answers;
}

}  // namespace quillon
