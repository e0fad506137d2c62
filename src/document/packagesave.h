#pragma once

#include "base/result.h"
#include "document/workwithfileformat.h"
#include "mosaic/collagefactory.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

class Collage;
class PackageLock;
class PVRegularFileWrapperContainer;

// One save of a project package, in three steps so that the writing can run off the document's
// thread:
//
//   1. CollageDocument::prepareSave, on the document's thread, takes down everything the write
//      needs (the design, and for every picture the file or bytes that hold it and its name in
//      the new package) and keeps the files it names from being removed meanwhile. It is cheap.
//   2. write() runs on any thread. It uses this object alone, never the document, its store or
//      the collage, which may be drawn and edited meanwhile.
//   3. CollageDocument::finishSave, back on the document's thread, makes the store read its
//      pictures from the new package and answers the outcome.
//
// The package is saved where it really is (PackagePath::resolve): a link that leads to it stays
// as it was. A save writes the new package into a hidden sibling folder ".NAME.saving-ID", whose
// lock file beside it (".NAME.saving-ID.lock") it holds while it writes. Pictures that lie in the
// package being replaced are carried over by hard link, other pictures are linked or written (a
// copy has its source's permissions); every file the save wrote is synced, then the folders that
// name them, and only then is the new package exchanged with the old one in one step (renameat2
// with RENAME_EXCHANGE) and the folder holding both synced, after which the old one is removed.
// Where the file system cannot exchange two folders, the old package is renamed aside
// (".NAME.old-ID", locked as well) and the new one renamed in; a crash between the two is repaired
// at the next open or save of the package. A failed save, a failed sync included, leaves the old
// package as it was and no folder of its own behind. Where the folder holding the package can be
// written and searched but not read (a drop folder), its entries are made durable by a sync of the
// file system instead. Should the folder's sync fail and the step that put the new package in place
// fail to be undone as well, the new package stays: the save reports it in place, though not
// known to be on the disk (isPlaced()), and keeps what holds the old package beside it.
class PackageSave {
public:
    // The points of a save, after each file-system step, at which the hook is asked how to go on.
    enum class Step {
        StagingFolderMade,
        ImagesFolderMade,
        // Once after each picture, carried over or written.
        PictureWritten,
        PicturesWritten,
        DesignWritten,
        // The new package is complete and durable beside the old one.
        PackageSynced,
        // The new package is in place and the old one beside it.
        PackagesExchanged,
        // Where the file system cannot exchange: the old package is beside the path...
        OldPackageMovedAside,
        // ...and the new package in place (also the step of a save where there was none).
        NewPackageMovedIn,
        OldPackageRemoved,
    };
    // Fail stops the save as a failing disk would: it undoes what it did, unless the new package
    // is in place already, when the save has gone through and only the old one stays behind.
    // Crash stops it dead, leaving everything as a power cut would.
    enum class StepAnswer { GoOn, Fail, Crash };
    // Called on the thread that writes.
    using StepHook = std::function<StepAnswer(Step)>;

    ~PackageSave();
    PackageSave(const PackageSave&) = delete;
    PackageSave& operator=(const PackageSave&) = delete;

    // Writes the package. Call once, on any thread.
    void write();

    // The outcome of write(): success, or why the save failed.
    [[nodiscard]] const Status& status() const { return m_status; }
    // Whether the new package is at the path (also after a failure late in the save, or one whose
    // undoing failed: see above).
    [[nodiscard]] bool isPlaced() const { return m_placed; }
    // The real package's path, absolute and clean, with no link in it (see PackagePath::resolve).
    [[nodiscard]] const QString& targetPath() const { return m_targetPath; }
    // The path the save was asked for, cleaned: a link to targetPath() stays one.
    [[nodiscard]] const QString& requestedPath() const { return m_requestedPath; }

private:
    friend class CollageDocument;

    // One picture of the new package.
    struct Picture {
        // The container it came from, and the file it was read from: the document settles only
        // a container that is still stored and still reads that file.
        const PVRegularFileWrapperContainer* container = nullptr;
        QString sourcePath;
        // Bytes held in memory, where there is no file.
        QByteArray bytes;
        // Its name in the new package's "Images" folder.
        QString name;
        // Its file lies in the package being replaced, and is durable already.
        bool carried = false;
        // Its file may be linked rather than copied: it is carried, or the store's own copy,
        // which nothing ever changes. Files of another package are copied, so that the two
        // projects stay apart.
        bool linkable = false;
        // Keeps the source file from being removed while the save runs.
        std::shared_ptr<const void> keepAlive;
    };
    // A picture whose file goes with the package being given up, though the new package does
    // not keep it (an undo may bring it back): it is carried into a file of the store's own.
    struct Kept {
        const PVRegularFileWrapperContainer* container = nullptr;
        QString sourcePath;
        // Where the copy goes; empty to read it into bytes instead.
        QString copyPath;
        QByteArray bytes;
        bool done = false;
    };

    PackageSave();
    [[nodiscard]] StepAnswer ask(Step step) const;
    [[nodiscard]] Status run();

    // The document that took the save down, and alone settles it; never used by write().
    const void* m_document = nullptr;
    QString m_targetPath;
    QString m_requestedPath;
    // The design file: m_designHeader (empty when m_designFileData is the whole file) and then
    // m_designFileData.
    QByteArray m_designHeader;
    QByteArray m_designFileData;
    // A copy of the collage whose design is made on the writing thread, or none.
    std::unique_ptr<const Collage> m_collage;
    std::vector<Picture> m_pictures;
    std::vector<Kept> m_kept;
    // The package the document read its pictures from until now (empty for none).
    QString m_previousPackagePath;
    std::shared_ptr<PackageLock> m_lock;
    std::shared_ptr<const void> m_temporaryFolder;
    StepHook m_hook;
    // The largest design file the save writes: the most the reader accepts.
    qint64 m_maximumDesignFileSize = WorkWithFileFormat::maximumFileSize;
    // The most the reader's parse of the design may charge (see collageFromJsonData).
    quint64 m_designParseBudget = kDesignParseBudget;
    // The design's bytes were made with the reader's limits counted already.
    bool m_designWithinReadLimits = false;
    bool m_folderExchangeUsed = true;

    Status m_status;
    bool m_written = false;
    bool m_placed = false;
};

}  // namespace quillon
