/*
 * A sleep counts itself at once but moves both clocks only after its waits, so a held gate freezes
 * time.
 */
#include "fakes/FakeClock.h"

#include "fakes/FakeGate.h"

QCoro::Task<void> FakeClock::sleep(std::chrono::milliseconds duration)
{
    ++sleeps;
    co_await yieldToEventLoop();
    if (const std::shared_ptr<FakeGate> gate = sleepGate)
        co_await gate->pass();
    advance(duration);
}

void FakeClock::advance(std::chrono::milliseconds duration)
{
    steady += duration;
    wallNow = wallNow.addMSecs(duration.count());
}
