#pragma once

#include "base/result.h"
#include "document/pvregularfilewrappercontainer.h"
#include "model/pvupdateprogress.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

class MemoryBudget;

// Told on the thread that imported it, while other pictures are still being imported: the
// position of the picture in the input, its new copy (drawing image already made) and the full
// image decoded from the copy, for work that needs the picture once, such as face detection.
// Calls for different pictures may run at the same time.
using ImportedPictureHandler = std::function<void(
    int index, const PVRegularFileWrapperContainer& container, const QImage& fullImage)>;

// Makes the project's copies of the picture files at paths, as
// PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage does for one, and
// their drawing images for a library of existingPicturesCount pictures. threadCount threads
// (all cores when 0 or less) take the pictures in input order from a shared counter; each answer
// lands in its picture's place, so the answers, ids included, never depend on the thread count
// or the timing. tempFolder must outlive the copies: the store's temporaryFolder(). The decodes
// in flight take their memory from budget (the store's decodeBudget()), so that the import's
// memory does not grow with the thread count. Nothing is added to a store: the caller does that
// on the document's thread. After each picture read, progress (may be null) hears
// PVUpdateProgress::progressCountText of the pictures read so far, from the import's threads one
// call at a time, the count rising by one each call.
[[nodiscard]] std::vector<Result<std::unique_ptr<PVRegularFileWrapperContainer>>> importPictures(
    const QStringList& paths, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, MemoryBudget& budget, int threadCount,
    PVUpdateProgress* progress = nullptr, const ImportedPictureHandler& whenImported = {});

}  // namespace quillon
