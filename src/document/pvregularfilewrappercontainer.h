#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QIODevice;

namespace quillon {

class MemoryBudget;

// What drawingImageForExistingPicturesCount answers. Both null: the stored bytes are no picture.
// fullImage is set only by the call that made the drawing image, so that an import can go on
// with the picture it has just decoded.
struct PictureDrawingImages {
    QImage drawingImage;
    QImage fullImage;
};

// A project's own copy of one picture: its stored bytes (the JPEG or PNG that goes into the
// package's "Images" folder), the name it is written under, and the picture id, which is the
// upper-case hexadecimal MD5 of the stored bytes.
//
// The stored bytes never change. They live in one of three places: in memory; in a file that
// someone else owns and that is read again whenever the bytes are needed (an entry of an opened
// package, read only when it is asked for); or in a temporary file that the container made and
// removes when it is destroyed. Such a file lies in the folder the import was given, which must
// outlive the container (a PictureStore's temporaryFolder() lives as long as the store). Stored
// bytes are only ever read a piece at a time: hashing them and copying them into a package take
// no more memory for a large file than for a small one.
//
// Threads: md5(), fullSizeImage() and drawingImageForExistingPicturesCount() may be called from
// any thread at once; the id and the drawing image are each made once and then kept. The setters
// settleInFile() and takeOwnCopy() belong to the thread that owns the document, while nobody asks
// for images.
class PVRegularFileWrapperContainer {
public:
    // Tile copies are JPEG at this quality, the main picture's copy PNG.
    static constexpr int jpegQuality = 97;
    // PNG quality for Qt's writer: a low zlib level (see encode()).
    static constexpr int pngQuality = 80;
    static constexpr int largeBoxSize = 2000;
    static constexpr int smallestBoxSize = 400;
    static constexpr int largestBoxSize = 1200;

    [[nodiscard]] static std::unique_ptr<PVRegularFileWrapperContainer> withBytes(
        QByteArray bytes, QString preferredName);
    // size is what the file holds as its folder listed it; when it is not given, the file is
    // looked at for it.
    [[nodiscard]] static std::unique_ptr<PVRegularFileWrapperContainer> withRegularFile(
        QString path, QString preferredName, qint64 size = -1);

    ~PVRegularFileWrapperContainer();
    PVRegularFileWrapperContainer(const PVRegularFileWrapperContainer&) = delete;
    PVRegularFileWrapperContainer& operator=(const PVRegularFileWrapperContainer&) = delete;

    // Makes the project's copy of the picture file at path: reduced to fit the box that
    // importBoxSize gives (decoded straight to that size), encoded as JPEG (quality 97), or as
    // PNG when saveLarge, and written to a new file in tempFolder; with an empty tempFolder, or
    // when the file cannot be written, the bytes are held in memory. The id is computed here,
    // from the bytes at hand. The preferred name is the source's file name with its extension
    // replaced ("IMG_0042.HEIC" gives "IMG_0042.jpg"). existingPicturesCount plays no part. The
    // decode takes its memory from budget (see PictureDecoder). Safe on any thread.
    [[nodiscard]] static Result<std::unique_ptr<PVRegularFileWrapperContainer>>
    getNewRegularFileWrapperContainerForImage(const QString& path, qint64 mosaicWidth,
                                              qint64 mosaicHeight, qint64 existingPicturesCount,
                                              bool saveLarge, const QString& tempFolder,
                                              MemoryBudget* budget = nullptr);

    // The side of the square an imported copy must fit: 2000 when saveLarge, otherwise one and a
    // half times a twentieth (in whole pixels) of the mosaic's longer side, kept within 400..1200.
    [[nodiscard]] static int importBoxSize(qint64 mosaicWidth, qint64 mosaicHeight, bool saveLarge);

    // The longer side of a drawing image: 96, or 48 for a library of 4000 pictures or more.
    [[nodiscard]] static int drawingImageSide(qint64 existingPicturesCount);

    // The picture id. When the stored bytes cannot be read, the MD5 of no bytes.
    [[nodiscard]] QString md5() const;
    // What working out the id found; NotRead until then.
    enum class ReadState { NotRead, Read, Missing, Unreadable };
    [[nodiscard]] ReadState readState() const {
        return m_readState.load(std::memory_order_acquire);
    }
    // Whether md5() has been worked out already, so that asking costs nothing.
    [[nodiscard]] bool md5IsKnown() const { return m_md5Known.load(std::memory_order_acquire); }

    // Decoded from the stored bytes on every call, as PictureDecoder::whole() gives it; null
    // when they are no picture.
    [[nodiscard]] QImage fullSizeImage(MemoryBudget* budget = nullptr) const;

    // The cached drawing image, or on the first successful call a new one: the full image scaled
    // so that its longer side (the height for a square) is drawingImageSide(count). A later call
    // answers the cached image whatever its count. A stored picture larger than any this program
    // stores (largeBoxSize) is decoded reduced to that size first.
    [[nodiscard]] PictureDrawingImages drawingImageForExistingPicturesCount(
        qint64 existingPicturesCount, MemoryBudget* budget = nullptr) const;
    // The two halves of that call, for an import that decodes its copy before it knows the
    // count: the picture a drawing image is made from (null when the stored bytes are no
    // picture), and the drawing image made from it, cached as above.
    [[nodiscard]] QImage drawingSourceImage(MemoryBudget* budget = nullptr) const;
    [[nodiscard]] PictureDrawingImages drawingImageFromSource(QImage source,
                                                              qint64 existingPicturesCount) const;

    // The stored bytes, open for reading from their start, or the message when the file holding
    // them cannot be read.
    [[nodiscard]] Result<std::unique_ptr<QIODevice>> openStoredBytes() const;
    // All the stored bytes at once; for small pictures and tests.
    [[nodiscard]] Result<QByteArray> storedBytes() const;
    // How many bytes are stored, as known without reading them.
    [[nodiscard]] qint64 storedSize() const { return m_storedSize; }

    [[nodiscard]] QString regularFileWrapperPrefferedName() const {
        return m_regularFileWrapperPrefferedName;
    }
    void setRegularFileWrapperPrefferedName(const QString& name) {
        m_regularFileWrapperPrefferedName = name;
    }
    // The file an import wrote, or empty.
    [[nodiscard]] QString tempImageFilePath() const { return m_tempImageFilePath; }
    // The file someone else owns that holds the bytes, or empty.
    [[nodiscard]] QString regularFilePath() const { return m_regularFilePath; }
    // The cached drawing image, or null.
    [[nodiscard]] QImage dwgImage() const;

    // Where the stored bytes are, for a reader on another thread that must not touch the
    // container: the file holding them, or the bytes themselves; while keepAlive is held, the
    // container's own file stays even when the container goes.
    struct StoredSource {
        QString path;
        QByteArray bytes;
        std::shared_ptr<const void> keepAlive;
    };
    [[nodiscard]] StoredSource storedSource() const;
    // The file that holds the bytes (the container's own or someone else's); empty when they are
    // held in memory.
    [[nodiscard]] QString storedFilePath() const {
        return !m_tempImageFilePath.isEmpty() ? m_tempImageFilePath : m_regularFilePath;
    }
    // The same bytes now lie in the file at path, which someone else owns (the package they were
    // saved into); the container's own file, if any, goes once nobody reads it.
    void settleInFile(const QString& path);
    // The same bytes now lie in a file at path that the container owns, or, with an empty path,
    // in bytes.
    void takeOwnCopy(const QString& path, QByteArray bytes);

private:
    PVRegularFileWrapperContainer(QString preferredName, QByteArray bytes, QString regularFilePath,
                                  QString tempImageFilePath, qint64 storedSize);

    QString m_regularFileWrapperPrefferedName;
    QByteArray m_regularFileBytes;
    QString m_regularFilePath;
    QString m_tempImageFilePath;
    // Removes the file at m_tempImageFilePath when the last holder lets go.
    std::shared_ptr<const void> m_ownFile;
    qint64 m_storedSize;

    mutable std::once_flag m_md5Computed;
    mutable std::atomic<bool> m_md5Known{false};
    mutable std::atomic<ReadState> m_readState{ReadState::NotRead};
    mutable QString m_md5;

    mutable std::mutex m_dwgImageMutex;
    mutable QImage m_dwgImage;
};

}  // namespace quillon
