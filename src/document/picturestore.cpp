/*
 * Keeps the pictures of one project in stored order and answers them by MD5 id, working out ids
 * lazily under one mutex. Containers of unknown id wait in m_unhashed, sorted by size and then
 * position. A lookup or resolve hashes whole size groups, smallest first, and enters each id in
 * m_positionById, where the lowest position wins. Every such search is charged against a byte
 * allowance built from m_searchFloor, m_searchSpent and the on-disk total of the unread files.
 * Once one size group does not fit, m_searchExhausted ends all further searching. rebuildIndex
 * redoes the table and the unread list whenever positions shift after a removal.
 */
#include "document/picturestore.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "document/folderlock.h"
#include "document/packagefolders.h"
#include "document/privatetemporaryfolder.h"

#include <QFile>
#include <QSet>
#include <QtGlobal>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

// Ids asked for together are worked out in batches of about this many files per thread.
constexpr qsizetype kHashBatchPerThread = 16;

}  // namespace

// Shared through temporaryFolderKeeper, so the folder and its lock outlive the store for as long
// as any keeper holds them.
struct PictureStore::Folder {
    explicit Folder(FolderLock held) : lock(std::move(held)) {}
    // The lock goes after the folder, so that nobody takes the folder for a leftover meanwhile.
    ~Folder() { packagefolders::removeEntry(lock.folder()); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    FolderLock lock;
};

// The constructor never fails. A folder that cannot be made only leaves temporaryFolder() empty
// and records why in m_temporaryFolderProblem.
PictureStore::PictureStore()
    : m_decodeBudget(std::make_unique<MemoryBudget>()),
      m_indexMutex(std::make_unique<std::mutex>()) {
    Result<FolderLock> made = PrivateTemporaryFolder::makeFolder();
    if (made) {
        m_temporaryFolder = std::make_shared<Folder>(std::move(made).value());
    } else {
        // The store still works, with its copies in memory; the log tells why.
        m_temporaryFolderProblem = made.error();
        qWarning("%s", qUtf8Printable(made.error().message));
    }
}

PictureStore::~PictureStore() = default;
PictureStore::PictureStore(PictureStore&&) noexcept = default;
PictureStore& PictureStore::operator=(PictureStore&&) noexcept = default;

QString PictureStore::temporaryFolder() const {
    return m_temporaryFolder ? m_temporaryFolder->lock.folder() : QString();
}

PVRegularFileWrapperContainer* PictureStore::getFileWrapperContainer(const QString& id) const {
    const std::lock_guard lock(*m_indexMutex);
    const qsizetype position = positionOf(id);
    return position < 0 ? nullptr : m_containers[position].get();
}

// Repeats rounds until every wanted id is settled. In a round, an id that is already known but
// still shares its size with unread files has that whole size hashed. When there is no such id, a
// batch of the smallest unread sizes is hashed instead. Each round either returns or hashes at
// least one file, so the loop ends. The search ends when all wanted ids are settled, when nothing
// is left unread, or when the allowance is spent.
void PictureStore::resolve(const QStringList& ids, int threadCount) const {
    const std::lock_guard lock(*m_indexMutex);
    QSet<QString> wanted(ids.cbegin(), ids.cend());
    // Hashes on up to threadCount threads, then indexes the positions and drops them from
    // m_unhashed. The positions must be sorted by position, because binary_search runs over them.
    const auto hashPositions = [&](std::vector<qsizetype> positions) {
        parallelFor(positions.size(), threadCount,
                    [&](std::size_t i) { static_cast<void>(m_containers[positions[i]]->md5()); });
        for (const qsizetype position : positions) index(position);
        std::erase_if(m_unhashed, [&](qsizetype position) {
            if (!std::binary_search(positions.begin(), positions.end(), position)) return false;
            forgetUnhashed(position);
            return true;
        });
    };
    for (;;) {
        // Ids found whose size still has files to hash need those first (an earlier container
        // may hold the same bytes); the rest are done.
        QSet<qint64> pendingSizes;
        for (auto id = wanted.begin(); id != wanted.end();) {
            const auto found = m_positionById.constFind(*id);
            if (found == m_positionById.cend()) {
                ++id;
                continue;
            }
            const qint64 size = m_containers[*found]->storedSize();
            if (hashesPending(size)) {
                pendingSizes.insert(size);
                ++id;
            } else {
                id = wanted.erase(id);
            }
        }
        std::vector<qsizetype> pending;
        for (const qsizetype position : m_unhashed) {
            if (pendingSizes.contains(m_containers[position]->storedSize())) {
                pending.push_back(position);
            }
        }
        if (pending.empty()) {
            if (wanted.isEmpty() || m_unhashed.empty()) return;
            // The smallest files next, whole sizes at a time, as far as the search may read.
            const qsizetype batch = kHashBatchPerThread * std::max(1, threadCount);
            const qint64 left = m_searchExhausted ? 0 : searchBytesLeft();
            qsizetype end = 0;
            qint64 bytes = 0;
            while (end < qsizetype(m_unhashed.size()) && end < batch) {
                const qint64 size = m_containers[m_unhashed[end]]->storedSize();
                qsizetype sizeEnd = end;
                while (sizeEnd < qsizetype(m_unhashed.size()) &&
                       m_containers[m_unhashed[sizeEnd]]->storedSize() == size) {
                    ++sizeEnd;
                }
                const qint64 sizeBytes = size * (sizeEnd - end);
                if (bytes + sizeBytes > left) break;
                bytes += sizeBytes;
                end = sizeEnd;
            }
            // Even the smallest unread size does not fit in what is left of the allowance, so
            // every larger size would not fit either.
            if (end == 0) {
                m_searchExhausted = true;
                return;
            }
            m_searchSpent += bytes;
            pending.assign(m_unhashed.begin(), m_unhashed.begin() + end);
        }
        // Pending positions arrive in size order; hashPositions needs them in position order.
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        hashPositions(std::move(pending));
    }
}

// The new container's own md5() is computed here to compare it with the stored ids.
bool PictureStore::addImage(std::unique_ptr<PVRegularFileWrapperContainer> container) {
    if (!container) throw ProgrammerError("addImage given no container");
    const std::lock_guard lock(*m_indexMutex);
    // Equal bytes have equal sizes: only files of this size can hold the same picture.
    if (hashesPending(container->storedSize())) hashSize(container->storedSize(), 1);
    if (m_positionById.contains(container->md5())) return false;
    m_containers.push_back(std::move(container));
    index(qsizetype(m_containers.size()) - 1);
    return true;
}

void PictureStore::addImages(Containers containers) {
    for (std::unique_ptr<PVRegularFileWrapperContainer>& container : containers) {
        addImage(std::move(container));
    }
}

void PictureStore::appendImageWrapperContainer(
    std::unique_ptr<PVRegularFileWrapperContainer> container) {
    if (!container) throw ProgrammerError("appendImageWrapperContainer given no container");
    const std::lock_guard lock(*m_indexMutex);
    m_containers.push_back(std::move(container));
    const qsizetype position = qsizetype(m_containers.size()) - 1;
    // The new position is the largest so far. Inserting it after the same-size entries keeps
    // m_unhashed ordered by size and then by position.
    if (m_containers[position]->md5IsKnown()) {
        index(position);
        return;
    }
    const qint64 size = m_containers[position]->storedSize();
    const auto place = std::upper_bound(
        m_unhashed.begin(), m_unhashed.end(), size,
        [&](qint64 value, qsizetype other) { return value < m_containers[other]->storedSize(); });
    m_unhashed.insert(place, position);
    addUnhashed(position);
}

// positionOf may hash files to find the id, and it charges that work to the search allowance.
void PictureStore::removeImage(const QString& id) {
    const std::lock_guard lock(*m_indexMutex);
    const qsizetype position = positionOf(id);
    if (position < 0) return;
    m_containers.erase(m_containers.begin() + position);
    // Every later position moves, and a later container with the same id takes over.
    rebuildIndex();
}

void PictureStore::removeImages(const QStringList& ids) {
    for (const QString& id : ids) removeImage(id);
}

void PictureStore::removeIf(
    const std::function<bool(const PVRegularFileWrapperContainer&)>& predicate) {
    const std::lock_guard lock(*m_indexMutex);
    const std::size_t before = m_containers.size();
    std::erase_if(m_containers, [&](const std::unique_ptr<PVRegularFileWrapperContainer>& c) {
        return predicate(*c);
    });
    if (m_containers.size() != before) rebuildIndex();
}

// The lock is held only during the lookup, so decodes for different ids can run at the same time.
QImage PictureStore::getCompleteSizeImage(const QString& id) const {
    const PVRegularFileWrapperContainer* container = getFileWrapperContainer(id);
    return container ? container->fullSizeImage(m_decodeBudget.get()) : QImage();
}

QImage PictureStore::getDrawingSizeImage(const QString& id, qint64 existingPicturesCount) const {
    const PVRegularFileWrapperContainer* container = getFileWrapperContainer(id);
    return container ? container
                           ->drawingImageForExistingPicturesCount(existingPicturesCount,
                                                                  m_decodeBudget.get())
                           .drawingImage
                     : QImage();
}

// Batches can index a later position before an earlier one; for example, position 7 may be indexed
// before position 3. In that case the smaller position replaces the larger.
void PictureStore::index(qsizetype position) const {
    // The first container of an id keeps answering for it.
    const QString id = m_containers[position]->md5();
    const auto found = m_positionById.find(id);
    if (found == m_positionById.end()) {
        m_positionById.insert(id, position);
    } else if (position < *found) {
        *found = position;
    }
}

// Clears and recomputes the on-disk total of the unread files. m_searchSpent and m_searchExhausted
// are kept.
void PictureStore::rebuildIndex() {
    m_positionById.clear();
    m_unhashed.clear();
    m_unhashedDiskBytes.clear();
    m_unhashedDiskTotal = 0;
    for (qsizetype position = 0; position < qsizetype(m_containers.size()); ++position) {
        if (m_containers[position]->md5IsKnown()) {
            index(position);
        } else {
            m_unhashed.push_back(position);
            addUnhashed(position);
        }
    }
    // The stable sort keeps position order within each size, as hashesPending and the batch
    // selection expect.
    std::stable_sort(m_unhashed.begin(), m_unhashed.end(), [&](qsizetype a, qsizetype b) {
        return m_containers[a]->storedSize() < m_containers[b]->storedSize();
    });
}

// Loops until the id is found with no unread files of its size left, or until the search gives up.
// The smallest unread size group is hashed on each pass.
qsizetype PictureStore::positionOf(const QString& id) const {
    for (;;) {
        const auto found = m_positionById.constFind(id);
        if (found != m_positionById.cend()) {
            const qint64 size = m_containers[*found]->storedSize();
            if (!hashesPending(size)) return *found;
            hashSize(size, 1);
            continue;
        }
        if (m_unhashed.empty()) return -1;
        const qint64 size = m_containers[m_unhashed.front()]->storedSize();
        // m_unhashed is in size order: the files of this size come first.
        qint64 sameSize = 0;
        while (sameSize < qint64(m_unhashed.size()) &&
               m_containers[m_unhashed[sameSize]]->storedSize() == size) {
            ++sameSize;
        }
        // The whole group is charged: three files of 1000 bytes cost 3000.
        if (!spendOnSearch(size * sameSize)) return -1;
        hashSize(size, 1);
    }
}

bool PictureStore::spendOnSearch(qint64 bytes) const {
    if (m_searchExhausted || bytes > searchBytesLeft()) {
        // The files left are hashed smallest first: once some cannot be read, none are.
        m_searchExhausted = true;
        return false;
    }
    m_searchSpent += bytes;
    return true;
}

// Whichever is larger: the floor minus what was spent, or what the unread files really hold on
// disk. With a 4 GiB floor, 1 GiB spent and 10 GiB unread on disk, the result is 10 GiB. When more
// than the floor has been spent, the difference is negative and the disk total, which is never
// negative, wins.
qint64 PictureStore::searchBytesLeft() const {
    return std::max(m_searchFloor - m_searchSpent, m_unhashedDiskTotal);
}

// A file's on-disk bytes are at most its stored size. A file with no path, or one that stat cannot
// read, counts its stored size.
void PictureStore::addUnhashed(qsizetype position) const {
    const PVRegularFileWrapperContainer& container = *m_containers[position];
    // A file's blocks, not its length: a sparse file holds only what it has blocks for.
    qint64 onDisk = container.storedSize();
    struct stat status {};
    if (!container.regularFilePath().isEmpty() &&
        ::stat(QFile::encodeName(container.regularFilePath()).constData(), &status) == 0) {
        // A sparse file that looks 10 GB long but has 8 blocks counts as 4096 bytes.
        onDisk = std::min<qint64>(onDisk, qint64(status.st_blocks) * 512);
    }
    onDisk = std::max<qint64>(onDisk, 0);
    m_unhashedDiskBytes.insert(position, onDisk);
    m_unhashedDiskTotal += onDisk;
}

// The position must still be in m_unhashedDiskBytes; take removes the entry as it returns its
// bytes.
void PictureStore::forgetUnhashed(qsizetype position) const {
    m_unhashedDiskTotal -= m_unhashedDiskBytes.take(position);
}

// Uses a binary search that relies on m_unhashed being sorted by size.
bool PictureStore::hashesPending(qint64 size) const {
    const auto first = std::lower_bound(m_unhashed.begin(), m_unhashed.end(), size,
                                        [&](qsizetype position, qint64 value) {
                                            return m_containers[position]->storedSize() < value;
                                        });
    return first != m_unhashed.end() && m_containers[*first]->storedSize() == size;
}

// Hashes every unread file of this size, then indexes each one and removes all of them from
// m_unhashed and from the disk total.
void PictureStore::hashSize(qint64 size, int threadCount) const {
    std::vector<qsizetype> positions;
    for (const qsizetype position : m_unhashed) {
        if (m_containers[position]->storedSize() == size) positions.push_back(position);
    }
    parallelFor(positions.size(), threadCount,
                [&](std::size_t i) { static_cast<void>(m_containers[positions[i]]->md5()); });
    for (const qsizetype position : positions) index(position);
    std::erase_if(m_unhashed, [&](qsizetype position) {
        if (m_containers[position]->storedSize() != size) return false;
        forgetUnhashed(position);
        return true;
    });
}

}  // namespace quillon
