#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>

// The model's sense of time: the wall clock for what the user sees (the start
// of a recording, its folder name) and a monotonic clock with a sleep for
// waiting. Tests replace it with virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Local date and time.
    virtual QDateTime now() const = 0;
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;

    static std::shared_ptr<Clock> system();
};
