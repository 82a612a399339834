/*
 * Exercises the serial queue with real threads: order of work, timers, destruction from inside and
 * the checks on the calling thread, plus the conversion and comparison of media times. Since the
 * queue runs one block at a time, a sync() placed behind other work serves as the point after
 * which that work is known to be done.
 */
#include "platform/threading/MediaClock.h"
#include "platform/threading/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

TEST(SerialQueue, RunsWorkInOrderOnItsOwnThread)
{
    SerialQueue queue("Velkor.test");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    // Waits behind the 100 blocks above, so `order` can afterwards be read here without a lock.
    const bool onQueue = queue.sync([&queue] { return queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(SerialQueue, TimerFiresOnTheQueueUntilCancelled)
{
    SerialQueue queue("Velkor.timer");
    std::atomic<int> fires = 0;
    std::atomic<bool> allOnQueue = true;
    const auto id = queue.startTimer(std::chrono::milliseconds(2), [&] {
        if (!queue.isCurrent())
            allOnQueue = false;
        ++fires;
    });
    while (fires < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.cancelTimer(id);
    // Lets a fire that was already running or queued finish before the count is taken; from here
    // on the number must stand still.
    const int afterCancel = queue.sync([&] { return fires.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fires.load(), afterCancel);
    EXPECT_TRUE(allOnQueue);
}

TEST(MediaTime, ConversionRoundsHalvesAwayFromZero)
{
    // The position is the time in samples at 48 kHz: 1/96000 s is 0.5 sample, and 10,417 ns is
    // just over 0.5. In the last case value times 48000 does not fit in 64 bits, so a plain
    // int64_t product would overflow.
    struct Case {
        MediaTime time;
        int64_t position;
    };
    const Case cases[] = {
        { { 1, 96000 }, 1 }, // 0.5 sample rounds up
        { { -1, 96000 }, -1 }, // -0.5 rounds away from zero
        { { 1'000'000'000, 1'000'000'000 }, 48000 },
        { { 10'416, 1'000'000'000 }, 0 }, // 0.4999 sample
        { { 10'417, 1'000'000'000 }, 1 },
        { { INT64_MAX / 2, 1'000'000'000 }, 221'360'928'884'515 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioPosition(c.time), c.position) << c.time.value << "/" << c.time.timescale;
    // Values and timescales differ here, so comparing the fields one by one would give wrong
    // answers.
    EXPECT_LT((MediaTime { 1, 3 }), (MediaTime { 1, 2 }));
    EXPECT_EQ((MediaTime { 1, 2 }), (MediaTime { 24000, 48000 }));
}

TEST(SerialQueue, MissedTimerPeriodsMergeIntoOneFire)
{
    SerialQueue queue("Velkor.merge");
    std::atomic<int> fires = 0;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<int> firesSeen;
    // Everything is queued while the queue is held, so the order is fixed: the
    // holder, slow work during which the timer comes due again and again, then a
    // marker that looks at what waits behind it.
    queue.async([released] { released.wait(); });
    const auto id = queue.startTimer(std::chrono::milliseconds(1), [&] { ++fires; });
    for (int i = 0; i < 20; ++i)
        queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    queue.async([&] { queue.async([&] { firesSeen.set_value(fires.load()); }); });
    // Gives the 1 ms timer time to come due more than once while the holder still blocks the
    // queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    release.set_value();
    // Only one fire was waiting between the marker and its follower; without
    // merging, one would have queued for every slow item.
    EXPECT_EQ(firesSeen.get_future().get(), 1);
    // `fires` is destroyed before the queue, so the timer must not be left running at the end of
    // the scope.
    queue.cancelTimer(id);
}

TEST(SerialQueue, WorkMayDestroyItsOwnQueue)
{
    auto queue = std::make_unique<SerialQueue>("Velkor.self");
    std::promise<void> done;
    // Ownership leaves the smart pointer because the block deletes the queue itself; keeping both
    // would delete it twice.
    SerialQueue* raw = queue.release();
    raw->async([raw, &done] {
        delete raw;
        // Reached only if the destructor returns on the queue's own thread, so a destructor that
        // waited for that thread would miss the 5 s limit.
        done.set_value();
    });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(SerialQueue, ATimerFiresFirstAtOnceNotAfterItsInterval)
{
    SerialQueue queue("Velkor.first");
    std::promise<void> fired;
    std::atomic<bool> once = false;
    const auto id = queue.startTimer(std::chrono::hours(1), [&] {
        // A promise accepts one value and throws on a second, so later fires are ignored.
        if (!once.exchange(true))
            fired.set_value();
    });
    // 30 s is ample for a slow machine yet far below the hour, so a timer that waited out its
    // interval first would fail.
    EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    queue.cancelTimer(id);
}

// The thread checks end the program, so they run in a child process each.
class SerialQueueDeathTest : public ::testing::Test {
protected:
    // This style runs the test program anew for each child instead of only forking, which suits
    // tests that start threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SerialQueueDeathTest, WorkOfAQueueEndsTheProgramWhenCalledElsewhere)
{
    EXPECT_DEATH(
        {
            SerialQueue queue("Velkor.owner");
            queue.expectCurrent("attach");
        },
        "attach must run on Velkor.owner");
    EXPECT_DEATH(
        {
            SerialQueue queue("Velkor.owner");
            queue.sync([&queue] { queue.expectNotCurrent("hop"); });
        },
        "hop must not run on Velkor.owner");

    SerialQueue queue("Velkor.owner");
    // The permitted side of both checks, which must pass without ending the program.
    queue.sync([&queue] { queue.expectCurrent("attach"); });
    queue.expectNotCurrent("hop");
}
