/*
 * Tests for JobRunner. It runs one job at a time on a worker thread, reports the job's result or
 * error back on the GUI thread through the event loop, and forwards progress signals. It also
 * stops and waits for a running job when it is destroyed. Each test starts a job with run<int>,
 * which answers whether the job was accepted, and then pumps events until the completion has been
 * heard.
 */
#include "app/core/jobrunner.h"
#include "model/pvupdateprogress.h"

#include "fakewindowservices.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillon {
namespace {

using testing::processEventsUntil;

TEST(JobRunner, ResultComesBackOnTheGuiThreadAndOneJobRunsAtATime) {
    JobRunner runner;
    std::atomic<bool> release{false};
    std::optional<int> answer;
    QThread* completedOn = nullptr;
    QThread* workedOn = nullptr;
    ASSERT_TRUE(runner.run<int>(
        [&](PVUpdateProgress&) {
            workedOn = QThread::currentThread();
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 42;
        },
        [&](Result<int> result) {
            completedOn = QThread::currentThread();
            answer = result.value();
        }));
    EXPECT_TRUE(runner.isBusy());
    // A refused job returns false at once, and its completion must never be called.
    EXPECT_FALSE(runner.run<int>([](PVUpdateProgress&) { return 0; },
                                 [](Result<int>) { ADD_FAILURE() << "a second job ran"; }));
    release = true;
    // The completion arrives only through the event loop, so the loop has to be pumped for the
    // answer to appear.
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(completedOn, QThread::currentThread());
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_FALSE(runner.isBusy());
    // Free again for the next job.
    std::optional<int> second;
    ASSERT_TRUE(runner.run<int>([](PVUpdateProgress&) { return 7; },
                                [&](Result<int> result) { second = result.value(); }));
    ASSERT_TRUE(processEventsUntil([&] { return second.has_value(); }));
}

TEST(JobRunner, AThrowBecomesTheJobsError) {
    struct Case {
        std::function<void()> thrower;
        const char* inMessage;
    };
    // Covers three kinds of throw: a std::exception, whose what() text must appear in the message;
    // std::bad_alloc, turned into a message about memory; and a non-exception value, which gets a
    // message saying "unknown".
    for (const Case& c : {Case{[] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
                          Case{[] { throw std::bad_alloc(); }, "not enough memory"},
                          Case{[] { throw 3; }, "unknown"}}) {
        JobRunner runner;
        std::optional<Error> error;
        ASSERT_TRUE(runner.run<int>(
            [&](PVUpdateProgress&) -> int {
                c.thrower();
                return 0;
            },
            [&](Result<int> result) {
                // An ASSERT inside the lambda returns only from the lambda, so a wrong result
                // shows up as error staying empty and the wait timing out.
                ASSERT_FALSE(result.ok());
                error = result.error();
            }));
        ASSERT_TRUE(processEventsUntil([&] { return error.has_value(); }));
        EXPECT_FALSE(error->title.isEmpty());
        EXPECT_TRUE(error->message.contains(QString::fromLatin1(c.inMessage)))
            << error->message.toStdString();
    }
}

TEST(JobRunner, ProgressArrivesCoalescedInOrderWithoutTheWorkerWaiting) {
    JobRunner runner;
    QStringList texts;
    std::vector<qint64> percentages;
    QObject::connect(&runner, &JobRunner::progressText, [&](const QString& t) { texts << t; });
    QObject::connect(&runner, &JobRunner::progressPercentage,
                     [&](qint64 p) { percentages.push_back(p); });
    bool done = false;
    ASSERT_TRUE(runner.run<int>(
        [](PVUpdateProgress& progress) {
            // The GUI thread is not processing events yet: none of these may block.
            for (int i = 1; i <= 10000; ++i) progress.updateProgress(i / 100, false);
            progress.updateProgressWithString(QStringLiteral("last"));
            return 0;
        },
        [&](Result<int>) { done = true; }));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Deliveries are coalesced, the last report arrives, and numbers never go back.
    EXPECT_LT(percentages.size(), 10000u);
    EXPECT_EQ(texts.back(), QStringLiteral("last"));
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
}

TEST(JobRunner, DestroyedDuringAJobItCancelsWaitsAndNeverCompletes) {
    std::atomic<bool> started{false};
    std::atomic<bool> unwound{false};
    bool completed = false;
    {
        JobRunner runner;
        ASSERT_TRUE(runner.run<int>(
            [&](PVUpdateProgress& progress) {
                struct Unwind {
                    std::atomic<bool>& flag;
                    // Its destructor runs only if the job's stack is unwound.
                    ~Unwind() { flag = true; }
                } unwind{unwound};
                started = true;
                // A job that would run for ever but reports as it goes.
                for (;;) {
                    progress.updateProgress(1, false);
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                return 0;
            },
            [&](Result<int>) { completed = true; }));
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked right after the destructor returns, which shows that destruction waited for the
    // worker to unwind.
    EXPECT_TRUE(unwound);
    // Any completion queued by the job would be delivered here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace quillon
