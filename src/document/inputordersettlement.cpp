/*
 * Decides, in input order, which of an import's pictures join the library and at what library
 * count, while handIn is called from several threads in any order. Each handIn stores its picture
 * in its slot under one mutex. The call whose index holds the turn walks forward over every slot
 * already handed in, asks accept about each, numbers the ones that join, and then wakes the
 * threads held back by the parked-bytes limit. Only the caller that gets a range passes its
 * indices to take, which hands each joined picture out once.
 */
#include "document/inputordersettlement.h"

#include <algorithm>

namespace quillon {

namespace {

// What a picture waiting for its turn holds: its pixels and the bookkeeping beside them.
qint64 heldBytes(const QImage& source) { return source.sizeInBytes() + 1024; }

}  // namespace

// A negative pictureCount gives no slots, and m_handedIn has one flag per slot, so both are
// indexed alike.
InputOrderSettlement::InputOrderSettlement(int pictureCount, qint64 existingPicturesCount,
                                           Acceptance accept, qint64 parkedBytes)
    : m_accept(std::move(accept)),
      m_parkedLimit(parkedBytes),
      m_slots(static_cast<std::size_t>(std::max(pictureCount, 0))),
      m_handedIn(m_slots.size(), false),
      m_libraryCount(existingPicturesCount) {}

std::pair<int, int> InputOrderSettlement::handIn(int index,
                                                 const PVRegularFileWrapperContainer* container,
                                                 QImage source) {
    // Measured before source is moved into the slot. The settling loop recomputes the same figure
    // from the slot when it takes a parked picture off m_parkedBytes.
    const qint64 bytes = heldBytes(source);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The picture whose turn it is never waits, so the pictures waiting always get settled.
    const auto mayHandIn = [&] {
        return index == m_turn || m_parkedBytes == 0 || m_parkedBytes + bytes <= m_parkedLimit;
    };
    if (!mayHandIn()) {
        ++m_waiting;
        m_turnPassed.wait(lock, mayHandIn);
        --m_waiting;
    }
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    slot.container = source.isNull() ? nullptr : container;
    slot.source = std::move(source);
    m_handedIn[static_cast<std::size_t>(index)] = true;
    // A picture ahead of its turn only parks, and answers the empty range [index, index).
    if (index != m_turn) {
        m_parkedBytes += bytes;
        return {index, index};
    }

    const int first = m_turn;
    const int count = static_cast<int>(m_slots.size());
    // Example: the turn is at 0, pictures 1 and 2 are parked, and 3 is not yet handed in.
    // handIn(0) settles 0, 1 and 2 and answers {0, 3}. With 10 pictures before the import and
    // picture 1 refused, picture 0 gets count 10 and picture 2 gets 11.
    for (; m_turn < count && m_handedIn[static_cast<std::size_t>(m_turn)]; ++m_turn) {
        Slot& next = m_slots[static_cast<std::size_t>(m_turn)];
        // The picture of this call was never added to m_parkedBytes, so only the parked ones come
        // off it.
        if (m_turn != index) m_parkedBytes -= heldBytes(next.source);
        bool joins = false;
        if (next.container) {
            try {
                joins = !m_accept || m_accept(m_turn, *next.container);
            } catch (...) {
                joins = false;
            }
        }
        if (joins) {
            next.libraryCount = m_libraryCount++;
        } else {
            // A refused picture drops its pixels at once, so its slot holds nothing large until
            // take.
            next.source = QImage();
        }
    }
    const std::pair<int, int> settled{first, m_turn};
    // Unlocked before notifying, so that woken threads can take the mutex at once; each rechecks
    // mayHandIn against the new turn and the lowered m_parkedBytes.
    lock.unlock();
    m_turnPassed.notify_all();
    return settled;
}

std::optional<InputOrderSettlement::Joined> InputOrderSettlement::take(int index) {
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    if (!slot.libraryCount) return std::nullopt;
    Joined joined{slot.container, std::move(slot.source), *slot.libraryCount};
    slot.libraryCount.reset();
    return joined;
}

int InputOrderSettlement::waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

}  // namespace quillon
