/*
 * Runs each job on a std::thread of its own and routes the result back to the GUI thread. start
 * arms the relay and the thread. The worker catches whatever the job throws and posts finish
 * through the event loop. finish joins the thread, clears the busy state and calls the completion.
 * The worker shares only the relay and m_failure with the GUI thread.
 */
#include "app/core/jobrunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <new>

namespace quillon {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner() {
    // Cancelling comes before the join; without it the join would wait for the whole job to end.
    if (m_relay) m_relay->cancel();
    if (m_thread.joinable()) m_thread.join();
}

Error JobRunner::unexpectedFailure(const QString& detail) {
    return Error{QCoreApplication::translate("JobRunner", "The operation could not be completed"),
                 QCoreApplication::translate("JobRunner",
                                             "An unexpected error occurred: %1. Nothing was "
                                             "changed.")
                     .arg(detail)};
}

Error JobRunner::outOfMemory() {
    return Error{QCoreApplication::translate("JobRunner", "The operation could not be completed"),
                 QCoreApplication::translate("JobRunner",
                                             "There is not enough memory to finish it. Nothing "
                                             "was changed.")};
}

bool JobRunner::start(std::function<void(PVUpdateProgress&)> work,
                      std::function<void(std::optional<Error>)> completion) {
    if (m_busy) return false;
    // The thread of the job before has posted its finish and ended, or is just ending.
    if (m_thread.joinable()) m_thread.join();
    m_busy = true;
    m_failure.reset();
    m_completion = std::move(completion);
    // Each update becomes one signal: a percentage when it carries one, its text otherwise.
    m_relay = ProgressRelay::create(*this, [this](const ProgressRelay::Update& update) {
        if (update.percentage) {
            emit progressPercentage(*update.percentage);
        } else {
            emit progressText(update.text);
        }
    });
    emit busyChanged(true);

    // The worker keeps its own share of the relay rather than reading m_relay, which the GUI
    // thread replaces and resets.
    m_thread = std::thread([this, relay = m_relay, work = std::move(work)] {
        std::optional<Error> failure;
        try {
            work(*relay);
        } catch (const JobCancelled&) {
            // A cancelled job posts nothing, because its runner is being destroyed.
            return;
        } catch (const std::bad_alloc&) {
            failure = outOfMemory();
        } catch (const std::exception& e) {
            failure = unexpectedFailure(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            failure = unexpectedFailure(QStringLiteral("unknown exception"));
        }
        // A job whose window went away while it ended is not finished by anybody.
        if (relay->isCancelled()) return;
        m_failure = std::move(failure);
        // Queued, so finish runs later in the runner's event loop, never on the worker.
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
    return true;
}

void JobRunner::finish() {
    if (m_thread.joinable()) m_thread.join();
    // All state is cleared before the completion runs, so the completion may start the next job at
    // once.
    auto completion = std::move(m_completion);
    std::optional<Error> failure = std::move(m_failure);
    m_completion = nullptr;
    m_relay.reset();
    m_busy = false;
    emit busyChanged(false);
    if (completion) completion(std::move(failure));
}

}  // namespace quillon
