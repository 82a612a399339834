#pragma once

#include <cstdint>
#include <memory>

// A rational media time: value / timescale seconds.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    double seconds() const { return static_cast<double>(value) / timescale; }
    // The same instant on another timescale, rounded to the nearest unit with
    // halves away from zero.
    MediaTime convertedTo(int32_t otherTimescale) const;

    bool operator==(const MediaTime& other) const;
    auto operator<=>(const MediaTime& other) const
    {
        const __int128 a = static_cast<__int128>(value) * other.timescale;
        const __int128 b = static_cast<__int128>(other.value) * timescale;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
};

// The one rate of the recorder's audio, captured, mixed and written, and the
// time base of every movie and position of a recording.
constexpr int32_t audioSampleRate = 48'000;

// Sample index at audioSampleRate of a time, halves away from zero: the one time
// base of the mixer, the screen sink, the cameras and the stop position.
int64_t audioPosition(MediaTime time);

// A clock that media timestamps are taken on.
class MediaClock {
public:
    virtual ~MediaClock() = default;
    virtual MediaTime now() const = 0;
};

// CLOCK_MONOTONIC in nanoseconds: the clock of screen frames, audio and cameras.
class HostClock final : public MediaClock {
public:
    static constexpr int32_t timescale = 1'000'000'000;
    MediaTime now() const override;
    static std::shared_ptr<const MediaClock> shared();
};
