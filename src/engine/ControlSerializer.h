#pragma once

#include "platform/threading/SerialQueue.h"

#include <QFuture>
#include <QPromise>

#include <exception>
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

    template <class F>
    auto run(F operation) -> QFuture<std::invoke_result_t<F&>>
    {
        using T = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        m_thread.async([promise, operation = std::move(operation)]() mutable {
            // Exceptions go through the promise as they are, so that a
            // CaptureError keeps its type and texts at co_await.
            try {
                if constexpr (std::is_void_v<T>)
                    operation();
                else
                    promise->addResult(operation());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    SerialQueue m_thread;
};
