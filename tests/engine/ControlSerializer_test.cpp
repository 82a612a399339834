/*
 * Checks ControlSerializer, which runs the operations given to run() one after another on a thread
 * of its own and hands each result or exception back through a QFuture, and hop(), which runs a
 * function on a SerialQueue and returns its value. Some tests hold an operation back with a
 * promise to make the order visible, then wait for the futures through small coroutines.
 */
#include "engine/CaptureError.h"
#include "engine/ControlSerializer.h"
#include "engine/Hop.h"
#include "platform/logging/LogFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using testing_support::await;

namespace {

// Filled on the control thread and read on the test thread, so both methods take the lock;
// entries() returns a copy that stays valid after the lock is released.
class Journal {
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

}

TEST(ControlSerializer, RunsOperationsOneAtATimeInCallOrder)
{
    ControlSerializer control;
    Journal journal;
    std::promise<void> release;
    auto released = release.get_future().share();
    // A waits (as on a permission prompt) until B and C are queued behind it.
    auto a = control.run([&] { journal.add("A start"); released.wait(); journal.add("A end"); });
    auto b = control.run([&] { journal.add("B"); return 2; });
    auto c = control.run([&] { journal.add("C"); });
    EXPECT_TRUE(testing_support::spinUntil([&] { return !journal.entries().empty(); }));
    // A is held by the promise, so B or C in the journal here would mean that operations overlap.
    EXPECT_EQ(journal.entries(), std::vector<std::string> { "A start" });
    release.set_value();
    // The future is a parameter, not a capture, so it lives in the coroutine frame and not in the
    // temporary lambda.
    const int bValue = await([](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(b));
    await([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(c));
    EXPECT_EQ(bValue, 2);
    EXPECT_TRUE(a.isFinished());
    EXPECT_EQ(journal.entries(), (std::vector<std::string> { "A start", "A end", "B", "C" }));
}

TEST(ControlSerializer, FailureReachesOnlyItsCallerWithItsTypeAndTheNextRuns)
{
    ControlSerializer control;
    std::atomic<bool> nextRan = false;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    auto failing = control.run([]() -> int { throw CaptureError::notRecording(); });
    auto next = control.run([&] { nextRan = true; return QStringLiteral("ok"); });

    const auto caught = await([](QFuture<int> f) -> QCoro::Task<std::optional<CaptureError>> {
        try {
            co_await f;
        } catch (const CaptureError& error) {
            co_return error;
        }
        co_return std::nullopt;
    }(failing));
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->kind(), CaptureError::Kind::notRecording);
    EXPECT_EQ(caught->text().en, QStringLiteral("Not recording."));

    const QString value = await([](QFuture<QString> f) -> QCoro::Task<QString> { co_return co_await f; }(next));
    EXPECT_EQ(value, QStringLiteral("ok"));
    EXPECT_TRUE(nextRan);
}

TEST(ControlSerializer, OperationsRunOnTheControlThreadAndSurviveAnAbandonedCaller)
{
    // Declared outside the inner scope because queued operations still write to it while control
    // is being destroyed.
    Journal journal;
    {
        ControlSerializer control;
        bool onControl = false;
        {
            // Nobody keeps this future: the operation still runs.
            (void)control.run([&] { journal.add("abandoned"); });
        }
        await([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(
                                      control.run([&] { onControl = control.isCurrent(); })));
        EXPECT_TRUE(onControl);
        EXPECT_FALSE(control.isCurrent());
        // Destruction waits for what is still queued.
        control.run([&] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); journal.add("last"); });
    }
    EXPECT_EQ(journal.entries(), (std::vector<std::string> { "abandoned", "last" }));
}

TEST(Hop, RunsBehindWorkAlreadyQueuedAndReturnsItsValue)
{
    SerialQueue queue("Velkor.hop");
    ControlSerializer control;
    std::vector<int> seen;
    std::promise<void> release;
    auto released = release.get_future().share();
    // This item and the next enter the queue before control.run is called, so the hop comes third
    // however the threads are timed. seen needs no lock: the queue alone touches it until the
    // result has arrived.
    queue.async([&, released] { released.wait(); seen.push_back(1); });
    queue.async([&] { seen.push_back(2); });
    auto result = control.run([&] {
        return hop(queue, [&] {
            seen.push_back(3);
            return static_cast<int64_t>(seen.size());
        });
    });
    release.set_value();
    const int64_t count = await([](QFuture<int64_t> f) -> QCoro::Task<int64_t> { co_return co_await f; }(result));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3 }));
}

TEST(ControlSerializer, AFailureOfItsOwnDelayedOperationIsLoggedUnderItsName)
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("orvane.log")));
    ControlSerializer serializer;
    std::promise<void> ran;
    auto schedule = [&] {
        serializer.runAfter("Trying again", std::chrono::milliseconds(1), [&] {
            // Signals before the throw, so the test then knows that the operation ran but not that
            // its failure is logged yet.
            ran.set_value();
            throw CaptureError::notRecording();
        });
    };
    serializer.run(schedule).waitForFinished();
    ran.get_future().wait();
    // Whatever runs next waits behind the failed operation.
    serializer.run([] {}).waitForFinished();
    // Entries have to reach the file before it is opened for reading.
    log.flush();
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("W orvane.engine [Velkor.control] Trying again failed: ")
                              + CaptureError::notRecording().text().en))
        << text.toStdString();
}
