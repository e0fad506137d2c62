/*
 * Imports picture files on several threads, makes one container or error per path, and returns the
 * answers in the order of paths. Each worker builds its container and drawing source, then hands
 * both to a shared InputOrderSettlement. It then takes each picture the settlement reports as
 * settled and makes its drawing images, passing them to whenImported when that is set. Running out
 * of memory while building becomes that path's error, while running out of memory while making
 * drawing images only leaves that picture without them.
 */
#include "document/pictureimport.h"

#include "base/parallelfor.h"
#include "document/inputordersettlement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace quillon {

std::vector<Result<std::unique_ptr<PVRegularFileWrapperContainer>>> importPictures(
    const QStringList& paths, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, MemoryBudget& budget, int threadCount,
    PVUpdateProgress* progress, const ImportedPictureHandler& whenImported,
    const PictureAcceptance& accept) {
    using Answer = Result<std::unique_ptr<PVRegularFileWrapperContainer>>;
    const int total = static_cast<int>(paths.size());
    // Each call writes only the slot of its own index, so the slots need no lock.
    std::vector<std::optional<Answer>> answerSlots(static_cast<size_t>(total));
    std::mutex progressMutex;
    qint64 read = 0;
    InputOrderSettlement settlement(total, existingPicturesCount, accept);

    const auto importOne = [&](int index) -> Answer {
        const QString& path = paths[index];
        bool handedIn = false;
        // A picture that fails on its way is still handed in, so that the ones after it settle.
        const auto lastTurn = qScopeGuard([&] {
            if (!handedIn) static_cast<void>(settlement.handIn(index, nullptr, QImage()));
        });
        std::optional<Answer> answer;
        QImage source;
        try {
            answer.emplace(PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
                path, mosaicWidth, mosaicHeight, existingPicturesCount, saveLarge, tempFolder,
                &budget));
            // The drawing source is only asked for when the container was made; a failed path
            // hands in a null container and an empty image.
            if (*answer) source = answer->value()->drawingSourceImage(&budget);
        } catch (const std::bad_alloc&) {
            answer.emplace(Error{
                QString(), QCoreApplication::translate(
                               "PictureImport", "There is not enough memory to add \u201C%1\u201D.")
                               .arg(QFileInfo(path).fileName())});
            // Dropping any partly made source means the error is handed in with an empty image.
            source = QImage();
        }
        // This is set before handIn is called, so that a throw from handIn itself does not make
        // the guard hand the same index in a second time.
        handedIn = true;
        const auto [first, last] =
            settlement.handIn(index, *answer ? answer->value().get() : nullptr, std::move(source));
        // The pictures settled now, this one among them when its turn came, get their drawing
        // images here; one that finds no memory for it is left without.
        for (int settled = first; settled < last; ++settled) {
            std::optional<InputOrderSettlement::Joined> joined = settlement.take(settled);
            if (!joined) continue;
            try {
                const PictureDrawingImages images = joined->container->drawingImageFromSource(
                    std::move(joined->source), joined->libraryCount);
                if (whenImported) whenImported(settled, *joined->container, images.fullImage);
            } catch (const std::bad_alloc&) {
            }
        }
        // The answer is always set here: the try or the catch filled it, and any other exception
        // leaves the lambda first.
        return std::move(*answer);
    };

    // Fewer threads only make the import slower, never different.
    parallelFor(
        static_cast<std::size_t>(total), threadCount <= 0 ? defaultThreadCount() : threadCount,
        [&](std::size_t index) {
            answerSlots[index].emplace(importOne(static_cast<int>(index)));
            // Only successful imports advance the count; with three paths where the second fails,
            // the texts show 1 and then 2.
            if (progress && answerSlots[index]->ok()) {
                const std::lock_guard<std::mutex> lock(progressMutex);
                progress->updateProgressWithString(PVUpdateProgress::progressCountText(++read));
            }
        });

    std::vector<Answer> answers;
    answers.reserve(answerSlots.size());
    // Dereferencing relies on parallelFor having filled every slot before it returns.
    for (std::optional<Answer>& slot : answerSlots) answers.push_back(std::move(*slot));
    return answers;
}

}  // namespace quillon
