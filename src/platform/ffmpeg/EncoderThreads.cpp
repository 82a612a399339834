/*
 * Turns a movie's picture size and rate into a number of encoder workers, within the cores
 * available.
 */
#include "platform/ffmpeg/EncoderThreads.h"

#include "platform/threading/ProcessorCores.h"

#include <algorithm>
#include <cstdint>

namespace EncoderThreads {

namespace {
constexpr int64_t pixelsPerSecondPerWorker = int64_t(1920) * 1080 * 60 / 6;
}

int countFor(int width, int height, int framesPerSecond, int availableCores)
{
    const int64_t pixelsPerSecond = int64_t(std::max(width, 0)) * std::max(height, 0) * std::max(framesPerSecond, 0);
    // Rounds up: 2560×1440 at 60 needs 10.67 workers, so 11, which 8 cores limit to 8.
    const int64_t needed = (pixelsPerSecond + pixelsPerSecondPerWorker - 1) / pixelsPerSecondPerWorker;
    const int cores = std::max(availableCores, 1);
    // On a single core the lower bound drops to 1, as std::clamp() needs it no higher than the
    // upper.
    return static_cast<int>(std::clamp<int64_t>(needed, std::min(2, cores), cores));
}

int count(int width, int height, int framesPerSecond)
{
    return countFor(width, height, framesPerSecond, availableProcessorCores());
}

}
