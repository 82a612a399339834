#pragma once

#include <QDBusContext>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The thread whose event loop receives the portal's signals for callers that
// block on their answer.
class PortalThread {
public:
    PortalThread();
    ~PortalThread();

    PortalThread(const PortalThread&) = delete;
    PortalThread& operator=(const PortalThread&) = delete;

    // Moves an object without parent onto the thread.
    void adopt(QObject& object);

private:
    QThread m_thread;
};

// Waits for one Request's Response, accepting it only from the portal's own
// connection: another peer on the bus can send a signal at the same path.
class PortalResponse final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    struct Answer {
        uint code = 0;
        QVariantMap results;
    };

    explicit PortalResponse(QString portalOwner);

    // Empty when the wait ran out or close() ended it.
    std::optional<Answer> wait(std::chrono::milliseconds limit);
    // Ends the wait without an answer, from any thread.
    void close();
    bool closed();

public Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    const QString m_owner;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<Answer> m_answer;
    bool m_closed = false;
};

// Hears a session's Closed signal from the portal, once.
class PortalSessionWatch final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit PortalSessionWatch(QString portalOwner);

    void setHandler(std::function<void()> closed);
    // No call of the handler is running or follows once it returns.
    void silence();

public Q_SLOTS:
    void closed(const QVariantMap& details);

private:
    const QString m_owner;
    std::mutex m_mutex;
    std::function<void()> m_handler;
    bool m_closed = false;
};
