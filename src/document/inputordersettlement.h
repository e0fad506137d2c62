#pragma once

#include <QImage>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

class PVRegularFileWrapperContainer;

// Settles, in input order, which pictures of an import join the library and how large the library
// is when each one joins, while their copies are made and decoded on several threads in any
// order. Each picture is handed in once, with its copy and the picture decoded from it; it is
// settled as soon as every picture before it has been: it joins when it is a picture and accept
// (when given) takes it, and its library count is the count before the import plus the pictures
// that joined before it. Settling is quick (accept is asked under a lock); the drawing image and
// whatever else needs the decoded picture is left to the caller.
//
// A picture handed in before its turn waits, decoded, for the ones before it, so that no thread
// waits for another's slow picture; only while such pictures hold more than parkedBytes does a
// thread whose turn has not come wait before handing in. Safe on any thread.
class InputOrderSettlement {
public:
    using Acceptance =
        std::function<bool(int index, const PVRegularFileWrapperContainer& container)>;

    // What the pictures waiting for their turn may hold at most, beyond one.
    static constexpr qint64 defaultParkedBytes = qint64(64) * 1024 * 1024;

    InputOrderSettlement(int pictureCount, qint64 existingPicturesCount, Acceptance accept,
                         qint64 parkedBytes = defaultParkedBytes);
    InputOrderSettlement(const InputOrderSettlement&) = delete;
    InputOrderSettlement& operator=(const InputOrderSettlement&) = delete;

    // Hands in the picture at index (once; container null, or source null, for a file that gave
    // no picture). Answers the range [first, last) of the pictures settled by this call, this one
    // among them when its turn came: the caller finishes each with take(). An exception of accept
    // counts as a refusal.
    [[nodiscard]] std::pair<int, int> handIn(int index,
                                             const PVRegularFileWrapperContainer* container,
                                             QImage source);

    struct Joined {
        const PVRegularFileWrapperContainer* container = nullptr;
        QImage source;
        qint64 libraryCount = 0;
    };
    // A picture of a range that handIn answered: what it joined with, or nothing when it does not
    // join. For the caller that got the range only, once.
    [[nodiscard]] std::optional<Joined> take(int index);

    // The hand-ins waiting for the pictures ahead of them to settle now.
    [[nodiscard]] int waiting() const;

private:
    struct Slot {
        const PVRegularFileWrapperContainer* container = nullptr;
        QImage source;
        std::optional<qint64> libraryCount;
    };

    const Acceptance m_accept;
    const qint64 m_parkedLimit;
    std::vector<Slot> m_slots;
    mutable std::mutex m_mutex;
    std::condition_variable m_turnPassed;
    std::vector<bool> m_handedIn;
    int m_turn = 0;
    qint64 m_libraryCount;
    qint64 m_parkedBytes = 0;
    int m_waiting = 0;
};

}  // namespace quillon
