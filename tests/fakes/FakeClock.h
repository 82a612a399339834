#pragma once

#include "core/Clock.h"

#include <memory>

class FakeGate;

// Virtual time: the wall clock stands where the test puts it, and each sleep
// moves both clocks on by its length at once, after one turn of the event loop
// (and after sleepGate opens, while a test holds one).
class FakeClock final : public Clock {
public:
    QDateTime wallNow = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9));
    std::chrono::steady_clock::time_point steady {};
    int sleeps = 0;
    std::shared_ptr<FakeGate> sleepGate;

    QDateTime now() const override { return wallNow; }
    std::chrono::steady_clock::time_point steadyNow() const override { return steady; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration);
};
