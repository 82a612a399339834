#include "platform/x11/CaptureTicks.h"

#include <gtest/gtest.h>

namespace {

using Clock = CaptureTicks::Clock;
using std::chrono::microseconds;

constexpr microseconds interval { 16'667 };

// A source that draws once an interval, `phase` after the first look, each
// drawing early or late by `jitter` in turn; the looks follow the ticks and
// take a picture when something was drawn since the last look. Returns the
// drawings that no look saw before the next one replaced them.
int lostDrawings(microseconds phase, microseconds jitter, int drawings)
{
    const Clock::time_point start {};
    auto drawnAt = [&](int n) { return start + phase + n * interval + (n % 2 ? jitter : -jitter); };
    CaptureTicks ticks(interval, start);
    int seen = -1; // the newest drawing a look took
    int lost = 0;
    while (seen < drawings - 1) {
        const Clock::time_point look = ticks.next();
        int newest = seen;
        while (newest + 1 < drawings && drawnAt(newest + 1) <= look)
            ++newest;
        if (newest > seen)
            lost += newest - seen - 1;
        ticks.looked(look, newest > seen);
        seen = newest;
    }
    return lost;
}

TEST(CaptureTicks, ASourceDrawingInStepWithTheLooksLosesNoDrawingOnceTheLooksMoveAway)
{
    struct Case {
        microseconds phase;
        microseconds jitter;
    };
    // At or near the looks' own moment, jitter puts every other drawing on the
    // wrong side of a look; elsewhere the looks never meet the drawings.
    for (const Case c : { Case { microseconds(0), microseconds(500) }, Case { microseconds(200), microseconds(700) },
                          Case { interval - microseconds(300), microseconds(600) }, Case { interval / 2, microseconds(500) },
                          Case { interval / 4, microseconds(0) } }) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase.count() << " us, jitter " << c.jitter.count() << " us");
        EXPECT_LE(lostDrawings(c.phase, c.jitter, 600), 1);
    }
}

TEST(CaptureTicks, LooksThatTakePicturesStayAtLeastOneIntervalApart)
{
    const Clock::time_point start {};
    CaptureTicks ticks(interval, start);
    Clock::time_point lastPicture = start;
    ticks.looked(start, true);
    // Pictures and empty looks in every order.
    for (const bool took : { false, true, false, false, true, true, false, true, false, true }) {
        const Clock::time_point look = ticks.next();
        if (took) {
            EXPECT_GE(look - lastPicture, interval);
            lastPicture = look;
        }
        ticks.looked(look, took);
    }
}

TEST(CaptureTicks, ALateLookStartsTheCountAgainInsteadOfCatchingUp)
{
    const Clock::time_point start {};
    CaptureTicks ticks(interval, start);
    ticks.looked(start + 5 * interval, true);
    EXPECT_EQ(ticks.next(), start + 6 * interval);
}

}
