/*
 * Shows that the object returned by lock() holds the mutex for as long as it lives, for plain
 * changes and for waiting on a condition variable.
 */
#include "platform/threading/Guarded.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

TEST(Guarded, AnAccessHoldsTheLockSoConcurrentChangesAreNotLost)
{
    Guarded<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 20'000; ++i) {
                const auto value = counter.lock();
                // Read and write apart, so that an unlocked access would lose updates.
                const long seen = *value;
                *value = seen + 1;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter.get(), 8 * 20'000);
}

TEST(Guarded, AConditionVariableWaitsOnTheAccessLock)
{
    Guarded<std::vector<int>> items;
    std::condition_variable changed;
    std::thread producer([&] {
        for (int i = 1; i <= 3; ++i) {
            // The temporary access ends with this statement, so the notification is sent unlocked.
            items.lock()->push_back(i);
            changed.notify_one();
        }
    });
    auto access = items.lock();
    // Waiting releases the mutex, letting the producer in; the predicate also covers items pushed
    // earlier.
    changed.wait(access.lock(), [&] { return access->size() == 3; });
    EXPECT_EQ(*access, (std::vector<int> { 1, 2, 3 }));
    producer.join();
}
