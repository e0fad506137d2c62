#pragma once

#include "document/picturestore.h"

#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>

namespace quillon {

class MemoryBudget;
class PVUpdateProgress;

// What adding pictures reads of the window, taken on the GUI thread before the job starts.
struct AddPicturesInput {
    // Picture files and folders (a folder stands for the files directly in it).
    QStringList paths;
    qint64 mosaicWidth = 0;
    qint64 mosaicHeight = 0;
    // The ids already in the library: those pictures are not added again.
    QSet<QString> existingIds;
    qint64 existingPicturesCount = 0;
    // Where the new copies go: the document's store's temporary folder.
    QString tempFolder;
    // The memory the decodes in flight share: the document's store's decodeBudget(), which
    // outlives the job.
    MemoryBudget* decodeBudget = nullptr;
    bool detectFaces = true;
};

// The new pictures, in the order of the paths; a picture is in here once, under the first path
// it came from.
struct AddPicturesResult {
    PictureStore::Containers containers;
    QStringList ids;
    std::map<QString, QImage> drawingImages;
    std::map<QString, QString> paths;
    // Only for pictures with a face found.
    std::map<QString, QRectF> faceRects;
    // Files that could not be added (no picture, unreadable, too large, no regular file).
    int skippedFiles = 0;
    // Pictures already in the library, or given twice.
    int duplicates = 0;
};

// The add-pictures job: expands the folders, makes the project's copies of the picture files on
// threadCount threads (all cores for 0) by the picture store's road (regular files only, size and
// decoder limits), drops the pictures the library has already or that came twice, and finds the
// faces. Each new picture's drawing image is made for the library it joins: existingPicturesCount
// and the new pictures before it in the order of the paths, so that a batch that takes the
// library past 4000 pictures gets the smaller drawing images from there on, whatever the thread
// count. Touches neither the collage nor the document; the caller installs the result on the GUI
// thread. Reports the running count of files done as its text after each file.
AddPicturesResult addPicturesBackgroundOperation(const AddPicturesInput& input,
                                                 PVUpdateProgress& progress, int threadCount);

}  // namespace quillon
