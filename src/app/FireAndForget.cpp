#include "app/FireAndForget.h"

#include <QMetaObject>

#include <cstdio>

namespace {
// Holds the callables in its frame (parameters are copied into the coroutine),
// so nothing dies at the first suspension.
QCoro::Task<void> runGuarded(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await work();
    } catch (...) {
        if (onError)
            onError(std::current_exception());
        else
            std::fprintf(stderr, "orvane: unhandled task error: %s\n",
                         qPrintable(VKText::fromError(std::current_exception()).en));
    }
}
}

void fireAndForget(QObject* context, std::function<QCoro::Task<void>()> work,
                   std::function<void(std::exception_ptr)> onError)
{
    QMetaObject::invokeMethod(
        context, [work = std::move(work), onError = std::move(onError)]() mutable {
            runGuarded(std::move(work), std::move(onError));
        },
        Qt::QueuedConnection);
}
