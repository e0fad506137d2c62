/*
 * Coalesces a worker's progress reports into at most one queued delivery at a time, handing the
 * GUI thread only the newest report.
 */
#include "app/core/progressrelay.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace quillon {

std::shared_ptr<ProgressRelay> ProgressRelay::create(QObject& receiver, Deliver deliver) {
    return std::shared_ptr<ProgressRelay>(new ProgressRelay(receiver, std::move(deliver)));
}

ProgressRelay::ProgressRelay(QObject& receiver, Deliver deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver)) {}

void ProgressRelay::updateProgressWithString(const QString& text) { post(Update{{}, text}); }

// The redraw flag is not used.
void ProgressRelay::updateProgress(qint64 percentage, bool) { post(Update{percentage, {}}); }

void ProgressRelay::post(Update update) {
    if (m_cancelled.load()) throw JobCancelled{};
    bool deliveryOnItsWay = false;
    {
        const std::lock_guard lock(m_mutex);
        // Three reports that arrive before the GUI thread runs flush queue a single delivery, and
        // that delivery hands over the third report.
        deliveryOnItsWay = m_pending.has_value();
        m_pending = std::move(update);
    }
    if (deliveryOnItsWay) return;
    // The delivery holds the relay, so that it may outlive the job; Qt drops it unrun when the
    // receiver goes first.
    QMetaObject::invokeMethod(
        &m_receiver, [self = shared_from_this()] { self->flush(); }, Qt::QueuedConnection);
}

void ProgressRelay::flush() {
    std::optional<Update> update;
    {
        const std::lock_guard lock(m_mutex);
        // Swapping empties m_pending, so the next report after this queues a new delivery.
        update.swap(m_pending);
    }
    if (update && m_deliver) m_deliver(*update);
}

}  // namespace quillon
