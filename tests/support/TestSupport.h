#pragma once

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <optional>

namespace testing_support {

// What a helper program (xdotool, soxi) prints, trimmed; it gets 10 s.
inline QString programOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs the event loop until the task finishes and returns its value (rethrows its exception).
// QCoro's own waitFor never returns when the task throws, so the failure is
// caught inside and rethrown here.
template <class T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto outcome = QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr& f) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            f = std::current_exception();
        }
        co_return std::nullopt;
    }(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*outcome);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    QCoro::waitFor([](QCoro::Task<void> t, std::exception_ptr& f) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            f = std::current_exception();
        }
    }(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
}

// Runs the event loop until condition() holds or the timeout passes; returns condition().
inline bool spinUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        // Sleeps until an event or the next 10 ms, so waiting costs no CPU.
        QTimer::singleShot(10, [] {});
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets posted events (queued calls, deferred tasks) run.
// Runs a blocking call on a thread of its own while this thread's event loop
// spins (for calls answered by objects that live on this thread) and returns
// its value, or rethrows its exception.
template <class Call>
auto callWhileSpinning(Call call, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    auto pending = std::async(std::launch::async, std::move(call));
    spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    return pending.get();
}

inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}
