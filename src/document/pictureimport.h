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

// Told on one of the import's threads, while other pictures are still being imported: the
// position of an accepted picture in the input, its new copy (drawing image already made) and the
// full image decoded from the copy, for work that needs the picture once, such as face detection.
// Calls for different pictures may run at the same time.
using ImportedPictureHandler = std::function<void(
    int index, const PVRegularFileWrapperContainer& container, const QImage& fullImage)>;

// Asked in input order, one picture at a time, for each picture whose copy is made and decodes:
// whether it joins the library (a picture the library has already does not). Calls never
// overlap; the import waits for the answer, so it must come quickly.
using PictureAcceptance =
    std::function<bool(int index, const PVRegularFileWrapperContainer& container)>;

// Makes the project's copies of the picture files at paths, as
// PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage does for one, and
// the drawing images of the pictures accepted (every picture that decodes, without accept). A
// picture's drawing image is made for the library it joins: existingPicturesCount pictures and
// those of this import accepted before it in input order. threadCount threads (all cores when 0
// or less) take the pictures in input order from a shared counter and copy and decode them side
// by side; a decoded copy then waits for the pictures before it to be accepted or refused (its
// thread goes on with the next picture meanwhile, see InputOrderSettlement), so that each answer
// lands in its picture's place and the answers, ids and drawing images included, never depend on
// the thread count or the timing. A refused picture's copy has no drawing image. tempFolder must
// outlive the copies: the store's temporaryFolder(). The decodes in flight take their memory from
// budget (the store's decodeBudget()), so that the import's memory does not grow with the thread
// count. Nothing is added to a store: the caller does that on the document's thread. After each
// picture read, progress (may be null) hears PVUpdateProgress::progressCountText of the pictures
// read so far, from the import's threads one call at a time, the count rising by one each call.
[[nodiscard]] std::vector<Result<std::unique_ptr<PVRegularFileWrapperContainer>>> importPictures(
    const QStringList& paths, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, MemoryBudget& budget, int threadCount,
    PVUpdateProgress* progress = nullptr, const ImportedPictureHandler& whenImported = {},
    const PictureAcceptance& accept = {});

}  // namespace quillon
