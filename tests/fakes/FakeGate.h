#pragma once

#include "core/VKText.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

// A point where a fake's operation waits until the test lets it go on. Once
// opened it stays open. Waiters resume through the event loop, as they would
// behind a real service.
class FakeGate {
public:
    FakeGate();

    // Suspends until the gate opens; rethrows what fail() was given.
    QCoro::Task<void> pass();
    void open();
    void fail(std::exception_ptr error);

    int waiting() const { return m_waiting; }
    bool isOpen() const { return m_open; }

private:
    QPromise<void> m_promise;
    QFuture<void> m_future;
    int m_waiting = 0;
    bool m_open = false;
};

// Suspends for one turn of the event loop: resumes after every event already posted.
QCoro::Task<void> yieldToEventLoop();

// A three-language error as the services throw it.
std::exception_ptr fakeError(const VKText& text);
// The same message in all three languages, marked per language ("zh:msg", "msg", "ja:msg").
std::exception_ptr fakeError(const QString& english);

// What every scripted fake shares: a log of the operations called, and per
// operation a gate to wait at and a failure to throw. Used on the GUI thread.
class FakeScript {
public:
    // Later calls of the operation wait at the returned gate until it opens.
    std::shared_ptr<FakeGate> hold(const QString& operation);
    // Later calls of the operation throw the error (after their gate), until cleared.
    void fail(const QString& operation, std::exception_ptr error);
    void clearFailure(const QString& operation);

    const QStringList& calls() const { return m_calls; }
    int count(const QString& operation) const { return m_calls.count(operation); }

protected:
    // Records the call, then waits at the operation's gate (or one event-loop
    // turn), then throws its scripted failure.
    QCoro::Task<void> enter(QString operation);
    void record(const QString& operation) { m_calls << operation; }

private:
    QStringList m_calls;
    QHash<QString, std::shared_ptr<FakeGate>> m_gates;
    QHash<QString, std::exception_ptr> m_failures;
};
