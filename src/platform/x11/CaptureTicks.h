#pragma once

#include <chrono>

// When a capture that polls for changes looks at the screen. A look that finds
// nothing right after one that took a picture means a source drawing at the
// capture's own rate draws at nearly the moment of the looks, where jitter
// decides which of two drawings a look sees and the other is lost: the next
// look then comes half an interval later, away from the drawings. Looks that
// take a picture stay at least one interval apart.
class CaptureTicks {
public:
    using Clock = std::chrono::steady_clock;

    CaptureTicks(Clock::duration interval, Clock::time_point first);

    Clock::time_point next() const { return m_next; }
    // After the look made at `now`.
    void looked(Clock::time_point now, bool tookPicture);

private:
    Clock::duration m_interval;
    Clock::time_point m_next;
    bool m_tookLast = true;
};
