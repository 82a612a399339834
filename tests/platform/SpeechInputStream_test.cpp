/*
 * Exercises a bounded stream of speech inputs, filled by yield() and emptied by next(), which
 * returns nothing once the stream is over and so ends the read loops.
 */
#include "platform/SpeechInputStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

SpeechInput inputAt(int64_t start)
{
    SpeechInput input;
    input.start = { start, 16000 };
    return input;
}

TEST(SpeechInputStream, FullStreamDropsTheOldestAndCountsIt)
{
    // With room for 3, input 3 pushes out 0 and input 4 pushes out 1. What is queued stays
    // readable after finish().
    SpeechInputStream stream(3);
    for (int64_t i = 0; i < 5; ++i)
        stream.yield(inputAt(i));
    stream.finish();
    stream.yield(inputAt(99)); // after the end: discarded, not counted
    EXPECT_EQ(stream.droppedCount(), 2u);
    std::vector<int64_t> read;
    while (auto input = stream.next())
        read.push_back(input->start.value);
    EXPECT_EQ(read, (std::vector<int64_t> { 2, 3, 4 }));
}

TEST(SpeechInputStream, ReaderWaitsForInputAndCancelWakesIt)
{
    SpeechInputStream stream;
    std::vector<int64_t> read;
    std::atomic<int> taken = 0;
    std::thread reader([&] {
        while (auto input = stream.next()) {
            read.push_back(input->start.value);
            ++taken;
        }
    });
    stream.yield(inputAt(7));
    while (taken == 0) // the reader has taken it; cancel while it waits for more
        std::this_thread::yield();
    stream.yield(inputAt(8));
    stream.cancel();
    reader.join();
    // Input 8 races with the cancel, so one or two reads are both right.
    EXPECT_EQ(read.front(), 7);
    EXPECT_LE(read.size(), 2u);
}

}
