/*
 * Plans each look from the planned time of the last one, not its actual time, so small delays do
 * not add up.
 */
#include "platform/x11/CaptureTicks.h"

CaptureTicks::CaptureTicks(Clock::duration interval, Clock::time_point first)
    : m_interval(interval)
    , m_next(first)
{
}

void CaptureTicks::looked(Clock::time_point now, bool tookPicture)
{
    if (!tookPicture && m_tookLast) {
        m_next = now + m_interval / 2;
    } else {
        m_next += m_interval;
        // With a 20 ms interval, a look planned for 100 and made at 150 is followed by one at 170;
        // missed looks are dropped.
        if (m_next < now)
            m_next = now + m_interval;
    }
    m_tookLast = tookPicture;
}
