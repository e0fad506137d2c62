#pragma once

#include "model/pvupdateprogress.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace quillon {

// Thrown out of a progress call of a job whose window is going away, so that the job unwinds at
// its next report instead of finishing work nobody will see.
struct JobCancelled {};

// The PVUpdateProgress a worker job reports to. Calls come from any thread and never wait: each
// keeps only the latest report and, when none is on its way yet, posts one delivery to the
// receiver's (GUI) thread, which hands the latest report to deliver. A worker therefore never
// waits on the GUI thread, so a window closing or the application quitting while a job runs
// cannot deadlock, and a fast worker cannot flood the event queue.
class ProgressRelay : public PVUpdateProgress, public std::enable_shared_from_this<ProgressRelay> {
public:
    // A text, or a percentage.
    struct Update {
        std::optional<qint64> percentage;
        QString text;
    };
    using Deliver = std::function<void(const Update& update)>;

    // deliver runs on receiver's thread, and only while receiver lives.
    static std::shared_ptr<ProgressRelay> create(QObject& receiver, Deliver deliver);

    void updateProgressWithString(const QString& text) override;
    void updateProgress(qint64 percentage, bool redraw) override;

    // From now on every report throws JobCancelled. Any thread.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    ProgressRelay(QObject& receiver, Deliver deliver);
    void post(Update update);
    void flush();

    QObject& m_receiver;
    Deliver m_deliver;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::optional<Update> m_pending;
};

}  // namespace quillon
