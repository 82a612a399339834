/*
 * Checks two ways of starting a coroutine that nobody awaits: fireAndForget posts it to the event
 * loop on behalf of a context object, detachTask starts it at once. In both, an exception that
 * escapes goes to the handler.
 */
#include "core/FireAndForget.h"

#include "fakes/FakeGate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

TEST(FireAndForget, RunsAfterTheCurrentEventAndReportsWhatEscapes)
{
    QObject context;
    int runs = 0;
    std::exception_ptr reported;
    fireAndForget(
        &context,
        [&runs]() -> QCoro::Task<void> {
            ++runs;
            // Suspending first makes the throw happen in a later event, when no caller is left on
            // the stack to catch it.
            co_await yieldToEventLoop();
            throw std::runtime_error("late failure");
        },
        [&reported](std::exception_ptr error) { reported = error; });
    EXPECT_EQ(runs, 0) << "posted, not run in place";
    ASSERT_TRUE(testing_support::spinUntil([&] { return reported != nullptr; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(VKText::fromError(reported).en, QStringLiteral("late failure"));
}

TEST(FireAndForget, NothingRunsWhenTheContextIsGoneFirst)
{
    bool ran = false;
    auto context = std::make_unique<QObject>();
    fireAndForget(context.get(), [&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    context.reset();
    // Without a turn of the event loop the check below would hold even if the call were still
    // waiting in the queue.
    testing_support::drainEvents();
    EXPECT_FALSE(ran);
}

TEST(FireAndForget, DetachedTaskHasRunToItsFirstSuspensionAndReportsLaterFailures)
{
    auto gate = std::make_shared<FakeGate>();
    bool started = false;
    std::exception_ptr reported;
    // The lambda is a temporary that dies with this statement, so the coroutine takes parameters
    // instead of captures: the gate pointer is copied into its frame, and the flag outlives it in
    // the test.
    detachTask(
        [](std::shared_ptr<FakeGate> g, bool& s) -> QCoro::Task<void> {
            s = true;
            co_await g->pass();
        }(gate, started),
        [&reported](std::exception_ptr error) { reported = error; });
    // No event has been processed yet, so only an immediate start can have set the flag.
    EXPECT_TRUE(started);
    gate->fail(fakeError(QStringLiteral("refused")));
    ASSERT_TRUE(testing_support::spinUntil([&] { return reported != nullptr; }));
    EXPECT_EQ(VKText::fromError(reported).ja, QStringLiteral("ja:refused"));
}
