/*
 * Converts media times between timescales in 128-bit integers, so that no product of a 64-bit
 * value and a 32-bit timescale overflows, and reads the monotonic host clock.
 */
#include "platform/threading/MediaClock.h"

#include <ctime>

namespace {
// The sign is moved to the numerator, then both branches add half a denominator to a magnitude:
// 3/2 gives (6 + 2) / 4 = 2, and -3/2 gives -2.
int64_t divideRoundingHalfAway(__int128 numerator, __int128 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const __int128 twice = numerator * 2;
    if (twice >= 0)
        return static_cast<int64_t>((twice + denominator) / (2 * denominator));
    return -static_cast<int64_t>((-twice + denominator) / (2 * denominator));
}
}

MediaTime MediaTime::convertedTo(int32_t otherTimescale) const
{
    if (otherTimescale == timescale)
        return *this;
    return { divideRoundingHalfAway(static_cast<__int128>(value) * otherTimescale, timescale), otherTimescale };
}

bool MediaTime::operator==(const MediaTime& other) const
{
    return (*this <=> other) == 0;
}

int64_t audioPosition(MediaTime time)
{
    return time.convertedTo(audioSampleRate).value;
}

MediaTime HostClock::now() const
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return { static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec, timescale };
}

std::shared_ptr<const MediaClock> HostClock::shared()
{
    static const auto clock = std::make_shared<const HostClock>();
    return clock;
}
