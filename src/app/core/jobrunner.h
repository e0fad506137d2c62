#pragma once

#include "app/core/progressrelay.h"
#include "base/result.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace quillon {

class PVUpdateProgress;

// Runs the long jobs of one project window, one at a time, each on a thread of its own.
//
// A job is a function that works on its own data (taken on the GUI thread before it starts) and
// reports to a PVUpdateProgress; its result comes back to the GUI thread through the completion,
// which installs it. Reports reach the GUI thread as progressText / progressPercentage signals,
// coalesced, without the worker ever waiting. An exception thrown by the job becomes the error
// the completion hears, so no throw ends the process.
//
// While a job runs the runner is busy and refuses to start another; the window's commands check
// isBusy() and do nothing meanwhile. Destroying the runner (its window closing, the application
// quitting) cancels the job (its next report throws) and waits for its thread, which never waits
// on the GUI thread; the completion is then not called.
class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr);
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    bool isBusy() const { return m_busy; }

    // Starts work on a new thread; false (and nothing happens) when a job runs already. The
    // completion hears the work's value, or the error it ended with.
    template <class T>
    bool run(std::function<T(PVUpdateProgress& progress)> work,
             std::function<void(Result<T> result)> completion) {
        auto value = std::make_shared<std::optional<T>>();
        return start([value, work = std::move(work)](
                         PVUpdateProgress& progress) { value->emplace(work(progress)); },
                     [value, completion = std::move(completion)](std::optional<Error> error) {
                         if (error) {
                             completion(Result<T>(std::move(*error)));
                         } else {
                             completion(Result<T>(std::move(**value)));
                         }
                     });
    }

    // The texts the user sees when a job ends with an exception instead of a result.
    static Error unexpectedFailure(const QString& detail);
    static Error outOfMemory();

signals:
    void progressText(const QString& text);
    void progressPercentage(qint64 percentage);
    void busyChanged(bool busy);

private:
    bool start(std::function<void(PVUpdateProgress&)> work,
               std::function<void(std::optional<Error>)> completion);
    void finish();

    bool m_busy = false;
    std::thread m_thread;
    std::shared_ptr<ProgressRelay> m_relay;
    std::function<void(std::optional<Error>)> m_completion;
    // Written by the worker before it posts the finish, read after joining it.
    std::optional<Error> m_failure;
};

}  // namespace quillon
