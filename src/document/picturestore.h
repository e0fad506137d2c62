#pragma once

#include "base/result.h"
#include "document/memorybudget.h"
#include "document/pvregularfilewrappercontainer.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillon {

// The pictures of one open project, in the order they were stored, answered by picture id.
//
// An id is the MD5 of a picture's bytes, and a container read from a package learns its id only
// by reading them; an opened package may hold files nobody refers to, as large as a stored
// picture may be. So ids are worked out when they are first asked for: a request for an id the
// store does not know yet hashes the containers whose id is still unknown, smallest first, a
// whole size at a time (equal bytes have equal sizes, so the first container of an id is always
// the one found), until the id turns up. Files that nobody asks for are never read, except when
// an id is asked for that no container holds. Beside the list lies a table from each known id to
// the position of the first container holding it, so a known id is answered at once.
//
// The store owns a temporary folder in the user's private one (PrivateTemporaryFolder), made when
// the store is and removed with everything in it when the store (the document) goes; imports made
// for this store write their copies there (see temporaryFolder()). The folder's lock is held for
// as long as the folder is, so that no start of Quillon takes it for a leftover. The store also
// owns the memory budget its decodes share.
//
// Threads: the list is changed on the document's thread only. The requests (lookups, complete
// and drawing images) may come from several threads at once while nobody changes the list, as
// when a generation worker runs behind a modal sheet.
class PictureStore {
public:
    using Containers = std::vector<std::unique_ptr<PVRegularFileWrapperContainer>>;

    // Looking for ids that the store has not found yet hashes the smallest files first, and reads
    // at most this many bytes in all or, where more, as many as the files still unread really
    // hold on disk. A package's own pictures, however many gigabytes, are all found; sparse files
    // that only seem large cannot make opening a package with a missing picture last for
    // minutes. Ids in the files left unread count as missing.
    static constexpr qint64 kSearchBytes = qint64(4) * 1024 * 1024 * 1024;

    PictureStore();
    ~PictureStore();
    PictureStore(PictureStore&&) noexcept;
    PictureStore& operator=(PictureStore&&) noexcept;
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    [[nodiscard]] const Containers& imageWrapperContainers() const { return m_containers; }

    // The folder for the copies that imports make for this store (pass it as the tempFolder of
    // an import on any thread); empty when none could be made, and imports then keep their
    // copies in memory.
    [[nodiscard]] QString temporaryFolder() const;
    // Why the store has no temporary folder; none while it has one.
    [[nodiscard]] const std::optional<Error>& temporaryFolderProblem() const {
        return m_temporaryFolderProblem;
    }
    // While held, the temporary folder stays, locked, even once the store has gone (a save that
    // runs on and reads from it).
    [[nodiscard]] std::shared_ptr<const void> temporaryFolderKeeper() const {
        return m_temporaryFolder;
    }

    // The memory that decodes of this store's pictures, and of the files imported into it,
    // share (pass it to imports on any thread).
    [[nodiscard]] MemoryBudget& decodeBudget() const { return *m_decodeBudget; }

    // The first container whose id is id; null when none is.
    [[nodiscard]] PVRegularFileWrapperContainer* getFileWrapperContainer(const QString& id) const;
    // Works out, on up to threadCount threads, what getFileWrapperContainer would for each of
    // the ids, so that the requests that follow are answered at once. Afterwards every container
    // holding one of the ids knows its id (md5IsKnown()).
    void resolve(const QStringList& ids, int threadCount) const;

    // Appends the container unless one with the same id is stored already; the new one is then
    // dropped (and its temporary file with it). Answers whether it was appended.
    bool addImage(std::unique_ptr<PVRegularFileWrapperContainer> container);
    void addImages(Containers containers);

    // Appends without looking for an equal id, as a package reader fills the list: requests are
    // still answered by the first container of an id.
    void appendImageWrapperContainer(std::unique_ptr<PVRegularFileWrapperContainer> container);
    // For tests: the search's floor in place of kSearchBytes.
    void setSearchFloor(qint64 bytes) { m_searchFloor = bytes; }

    // Removes the container that requests for id are answered from, if any; a later container
    // with the same id then answers them.
    void removeImage(const QString& id);
    void removeImages(const QStringList& ids);
    // Removes every container the predicate picks.
    void removeIf(const std::function<bool(const PVRegularFileWrapperContainer&)>& predicate);

    // Null when the id is unknown or its stored bytes are no picture.
    [[nodiscard]] QImage getCompleteSizeImage(const QString& id) const;
    [[nodiscard]] QImage getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) const;

private:
    // With m_indexMutex held.
    void index(qsizetype position) const;
    void rebuildIndex();
    [[nodiscard]] qsizetype positionOf(const QString& id) const;
    [[nodiscard]] bool hashesPending(qint64 size) const;
    void hashSize(qint64 size, int threadCount) const;
    // Takes bytes from what searching may still read; false, leaving nothing, when they do not
    // fit in what is left.
    [[nodiscard]] bool spendOnSearch(qint64 bytes) const;
    [[nodiscard]] qint64 searchBytesLeft() const;
    void addUnhashed(qsizetype position) const;
    void forgetUnhashed(qsizetype position) const;

    // The folder with its lock, removed when the last keeper goes.
    struct Folder;

    // Declared first so that it is removed last, after the containers have removed their files.
    std::shared_ptr<Folder> m_temporaryFolder;
    std::optional<Error> m_temporaryFolderProblem;
    std::unique_ptr<MemoryBudget> m_decodeBudget;
    Containers m_containers;
    // The lookup state fills as ids are worked out, from whichever thread asks.
    std::unique_ptr<std::mutex> m_indexMutex;
    mutable QHash<QString, qsizetype> m_positionById;
    // Positions of the containers whose id is not in the table yet, by size, then position.
    mutable std::vector<qsizetype> m_unhashed;
    // What the files in m_unhashed hold on disk, each and in all.
    mutable QHash<qsizetype, qint64> m_unhashedDiskBytes;
    mutable qint64 m_unhashedDiskTotal = 0;
    mutable qint64 m_searchSpent = 0;
    mutable bool m_searchExhausted = false;
    qint64 m_searchFloor = kSearchBytes;
};

}  // namespace quillon
