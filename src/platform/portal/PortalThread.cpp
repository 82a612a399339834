/*
 * Carries the portal's D-Bus signals from one event-loop thread to callers on other threads. Slots
 * drop signals whose sender is not the portal's owner, then record the event under a mutex shared
 * with the callers.
 */
#include "platform/portal/PortalThread.h"

#include <QDBusMessage>

PortalThread::PortalThread()
{
    m_thread.setObjectName(QStringLiteral("Orvane.portal"));
    m_thread.start();
}

PortalThread::~PortalThread()
{
    // A QThread must not be destroyed while it runs, so the loop is ended and the thread joined
    // first.
    m_thread.quit();
    m_thread.wait();
}

void PortalThread::adopt(QObject& object)
{
    object.moveToThread(&m_thread);
}

PortalResponse::PortalResponse(QString portalOwner)
    : m_owner(std::move(portalOwner))
{
}

std::optional<PortalResponse::Answer> PortalResponse::wait(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_answered.wait_for(lock, limit, [this] { return m_answer.has_value() || m_closed; });
    // close() wins even over an answer that has already arrived.
    return m_closed ? std::nullopt : m_answer;
}

void PortalResponse::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_answered.notify_all();
}

bool PortalResponse::closed()
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void PortalResponse::response(uint code, const QVariantMap& results)
{
    if (message().service() != m_owner)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The first response stands; later ones are ignored.
        if (m_answer)
            return;
        m_answer = Answer { code, results };
    }
    m_answered.notify_all();
}

PortalSessionWatch::PortalSessionWatch(QString portalOwner)
    : m_owner(std::move(portalOwner))
{
}

void PortalSessionWatch::setHandler(std::function<void()> closed)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(closed);
    // A close that came before anyone listened is still told.
    if (m_closed && m_handler)
        std::exchange(m_handler, nullptr)();
}

void PortalSessionWatch::silence()
{
    // The handler runs with this mutex held, so taking it waits for a running call to end. For the
    // same reason a handler must not call setHandler() or silence() itself.
    std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

void PortalSessionWatch::closed(const QVariantMap&)
{
    if (message().service() != m_owner)
        return;
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    if (m_handler)
        std::exchange(m_handler, nullptr)();
}
