/*
 * A gate is a started promise whose future the waiters await: finishing the promise releases them,
 * and whoever passes later goes straight through. FakeScript keeps such gates and failures by
 * operation name, and enter() looks them up at different moments, the gate before the wait and the
 * failure after it.
 */
#include "fakes/FakeGate.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QMetaObject>

FakeGate::FakeGate()
{
    m_promise.start();
    m_future = m_promise.future();
}

QCoro::Task<void> FakeGate::pass()
{
    ++m_waiting;
    std::exception_ptr failure;
    try {
        co_await m_future;
    } catch (...) {
        // Kept until the count is down again, so a waiter that leaves by an exception is not
        // counted as waiting.
        failure = std::current_exception();
    }
    --m_waiting;
    if (failure)
        std::rethrow_exception(failure);
}

void FakeGate::open()
{
    if (m_open)
        return;
    m_open = true;
    m_promise.finish();
}

void FakeGate::fail(std::exception_ptr error)
{
    // The first open() or fail() decides; later calls of either change nothing.
    if (m_open)
        return;
    m_open = true;
    m_promise.setException(error);
    m_promise.finish();
}

QCoro::Task<void> yieldToEventLoop()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The queued lambda shares ownership of the promise and finishes it when the event loop
    // reaches it, so an application object must exist.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [promise] { promise->finish(); }, Qt::QueuedConnection);
    co_await future;
}

std::exception_ptr fakeError(const VKText& text)
{
    return std::make_exception_ptr(VKTextError(text));
}

std::exception_ptr fakeError(const QString& english)
{
    return fakeError(VKText { QStringLiteral("zh:") + english, english, QStringLiteral("ja:") + english });
}

std::shared_ptr<FakeGate> FakeScript::hold(const QString& operation)
{
    auto gate = std::make_shared<FakeGate>();
    // Holding the same name again replaces the gate for later calls; those already waiting stay on
    // the old one.
    m_gates.insert(operation, gate);
    return gate;
}

void FakeScript::fail(const QString& operation, std::exception_ptr error)
{
    m_failures.insert(operation, error);
}

void FakeScript::clearFailure(const QString& operation)
{
    m_failures.remove(operation);
}

QCoro::Task<void> FakeScript::enter(QString operation)
{
    record(operation);
    // Copies: the script may change while this call waits.
    const std::shared_ptr<FakeGate> gate = m_gates.value(operation);
    if (gate)
        co_await gate->pass();
    else
        co_await yieldToEventLoop();
    // Read after the wait, so a fail() or clearFailure() made while the call is held still decides
    // how it ends.
    if (const std::exception_ptr failure = m_failures.value(operation))
        std::rethrow_exception(failure);
}
