/*
 * Supplies the real clock behind the Clock interface, as one instance shared by its callers.
 */
#include "core/Clock.h"

#include <QCoroTimer>

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::steady_clock::time_point steadyNow() const override { return std::chrono::steady_clock::now(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override { return QCoro::sleepFor(duration); }
};
}

std::shared_ptr<Clock> Clock::system()
{
    // Created on the first call; C++ makes this initialisation safe when several threads call at
    // once.
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}
