/*
 * Checks the worker count chosen for a picture size, frame rate and core count against a table of
 * expected results.
 */
#include "platform/ffmpeg/EncoderThreads.h"

#include <gtest/gtest.h>

TEST(EncoderThreads, FollowThePixelRateWithinTheCores)
{
    struct Case {
        int width, height, fps, cores, workers;
    };
    // 1920 × 1080 at 60 is about 124 million pixels a second and gets 6 workers, half that rate 3.
    for (const Case c : {
             Case { 1920, 1080, 60, 15, 6 },
             Case { 1920, 1080, 30, 15, 3 },
             Case { 2560, 1440, 60, 32, 11 },
             Case { 3840, 2160, 60, 15, 15 }, // more than the cores: all of them
             Case { 1920, 1080, 60, 4, 4 },
             Case { 640, 480, 30, 15, 2 }, // two at least
             Case { 640, 480, 30, 1, 1 },
             Case { 16, 16, 0, 0, 1 },
         })
        EXPECT_EQ(EncoderThreads::countFor(c.width, c.height, c.fps, c.cores), c.workers)
            << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores;
}
