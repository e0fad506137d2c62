#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillon {

// The memory that picture decodes running at the same time may take together. A decode reserves
// what it will need before it allocates any of it, and waits while the reservations of others
// leave too little; reservations are served in the order they were asked for, so a large one is
// not passed over for ever by small ones. One budget is shared by every thread of a fan-out (an
// import, the opening of a project, an export), so that memory stays bounded whatever the number
// of threads. Safe on any thread.
class MemoryBudget {
public:
    // Enough for the largest decode a picture within the decoder's limits may need, with room
    // for a few ordinary ones beside it.
    static constexpr qint64 defaultCapacity = qint64(640) * 1024 * 1024;

    explicit MemoryBudget(qint64 capacity = defaultCapacity);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Bytes held from the budget until it is destroyed.
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation() { release(); }
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        [[nodiscard]] qint64 bytes() const { return m_bytes; }
        void release();

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    [[nodiscard]] qint64 capacity() const { return m_capacity; }

    // Waits until bytes fit beside what others hold, then holds them. bytes must lie within
    // 0..capacity(): a decode that needs more is refused before it asks.
    [[nodiscard]] Reservation reserve(qint64 bytes);

    // The most held at once so far.
    [[nodiscard]] qint64 peak() const;
    // The reservations waiting for memory now.
    [[nodiscard]] int waiting() const;

private:
    void give(qint64 bytes);

    const qint64 m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_held = 0;
    qint64 m_peak = 0;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_serving = 0;
};

}  // namespace quillon
