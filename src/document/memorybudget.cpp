/*
 * Budget reservations are served first come, first served through numbered tickets. reserve takes
 * the next ticket and waits until it is that ticket's turn and the bytes fit. Each Reservation
 * gives its bytes back through give when it is released, destroyed or overwritten by a move. Every
 * change wakes all waiters so that each one can check again.
 */
#include "document/memorybudget.h"

#include "base/programmererror.h"

#include <algorithm>
#include <utility>

namespace quillon {

MemoryBudget::MemoryBudget(qint64 capacity) : m_capacity(capacity) {
    if (capacity <= 0) throw ProgrammerError("a memory budget needs a positive capacity");
}

// The moved-from reservation is left empty, so its destructor gives nothing back twice.
MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::release() {
    if (m_budget) m_budget->give(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

MemoryBudget::Reservation MemoryBudget::reserve(qint64 bytes) {
    // A request larger than capacity could never fit and would block every later ticket for ever.
    if (bytes < 0 || bytes > m_capacity) {
        throw ProgrammerError("a reservation beyond what the memory budget holds");
    }
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    // For example, with a capacity of 100 and 70 held, ticket 5 asking for 50 waits. Ticket 6
    // asking for 10 waits behind it even though it would fit.
    m_changed.wait(lock, [&] { return ticket == m_serving && m_held + bytes <= m_capacity; });
    ++m_serving;
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    lock.unlock();
    // The next in line may fit as well.
    m_changed.notify_all();
    return Reservation(this, bytes);
}

qint64 MemoryBudget::peak() const {
    std::lock_guard lock(m_mutex);
    return m_peak;
}

int MemoryBudget::waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_nextTicket - m_serving);
}

void MemoryBudget::give(qint64 bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_changed.notify_all();
}

}  // namespace quillon
