/*
 * Runs coroutines that nobody awaits and routes their exceptions to onError, or to the log when
 * none is given. fireAndForget() defers the work to the context's event loop, while detachTask()
 * takes over a task that already exists.
 */
#include "core/FireAndForget.h"

#include "platform/logging/LogCategories.h"

#include <QMetaObject>

namespace {
void report(std::exception_ptr error, const std::function<void(std::exception_ptr)>& onError)
{
    if (onError)
        onError(error);
    else
        qCWarning(coreLog).noquote() << "A task ended with an error nobody handles:" << loggedErrorText(error);
}

// Holds the callables in its frame (parameters are copied into the coroutine),
// so nothing dies at the first suspension.
QCoro::Task<void> runGuarded(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await work();
    } catch (...) {
        report(std::current_exception(), onError);
    }
}

// Takes the task by value so that this coroutine's frame owns it until it ends, after detachTask()
// has returned.
QCoro::Task<void> awaitGuarded(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await std::move(task);
    } catch (...) {
        report(std::current_exception(), onError);
    }
}
}

void fireAndForget(QObject* context, std::function<QCoro::Task<void>()> work,
                   std::function<void(std::exception_ptr)> onError)
{
    // The queued connection defers the work even when the caller is already on the context's
    // thread.
    QMetaObject::invokeMethod(
        context, [work = std::move(work), onError = std::move(onError)]() mutable {
            runGuarded(std::move(work), std::move(onError));
        },
        Qt::QueuedConnection);
}

void detachTask(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    awaitGuarded(std::move(task), std::move(onError));
}
