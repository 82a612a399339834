#pragma once

#include "core/VKText.h"
#include "platform/logging/LogCategories.h"
#include "platform/threading/PromiseRunner.h"
#include "platform/threading/SerialQueue.h"

#include <QFuture>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// Runs the engine's control operations one at a time, in the order they were
// given, as plain blocking code on one control thread. Each call returns a
// future that the caller awaits; a failed operation reports to its own caller
// only and the next one starts as usual. The caller giving up on its future
// neither stops nor skips the operation.
class ControlSerializer {
public:
    ControlSerializer()
        : m_thread("Velkor.control")
    {
    }

    // True while running on the control thread.
    bool isCurrent() const { return m_thread.isCurrent(); }
    // For the operations documented as control thread only.
    void expectCurrent(const char* operation) const { m_thread.expectCurrent(operation); }

    // A failure reaches the caller as it was thrown, so that a CaptureError
    // keeps its type and texts at co_await.
    template <class F>
    auto run(F operation) -> QFuture<std::invoke_result_t<F&>>
    {
        return runPromised([this](std::function<void()> job) { m_thread.async(std::move(job)); },
                           std::move(operation));
    }

    // Runs an operation of the engine's own after the delay, in turn with the
    // others; nobody waits for it, so its failure is logged under its name.
    // Called on the control thread, so the timer is known before it can fire.
    template <class F>
    void runAfter(const char* name, std::chrono::milliseconds delay, F operation)
    {
        auto timer = std::make_shared<SerialQueue::TimerID>();
        *timer = m_thread.startTimer(
            delay,
            [this, timer, name, operation]() mutable {
                m_thread.cancelTimer(*timer);
                try {
                    operation();
                } catch (...) {
                    qCWarning(engineLog).noquote() << name << "failed:" << loggedErrorText(std::current_exception());
                }
            },
            delay);
    }

private:
    SerialQueue m_thread;
};
