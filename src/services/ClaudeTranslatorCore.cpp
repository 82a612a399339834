/*
 * Runs translations one at a time over a long-lived child process. translate() passes the gate,
 * finds the executable, reuses or starts a session, sends one message and waits for its result
 * line. A failure or a full turn count closes the session, so the next call starts a new child.
 * checkAvailability() asks a separate child for the login state and falls back to a real
 * translation when that gives no clear answer. The gate consists of m_busy and the waiter queue.
 */
#include "services/ClaudeTranslatorCore.h"

#include "platform/logging/LogCategories.h"
#include "services/ClaudeConversation.h"
#include "services/ClaudeOneShot.h"
#include "services/ClaudeTranslationError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <sys/stat.h>

namespace {
// A failure's text as logged: an answer that could not be read is not quoted,
// since it may hold the translation.
QString loggedFailure(std::exception_ptr failure)
{
    const QString text = VKText::fromError(failure).en;
    const QString unreadable = ClaudeTexts::unreadableTranslationPrefix().en;
    return text.startsWith(unreadable) ? unreadable + QStringLiteral("(not logged)") : text;
}

QStringList statusArguments()
{
    return { QStringLiteral("auth"), QStringLiteral("status"), QStringLiteral("--json") };
}

QString probeSentence()
{
    return QStringLiteral("OK");
}
}

ClaudeTranslatorCore::ClaudeTranslatorCore(std::function<ClaudeSystem()> system, ClaudeLimits limits)
    : m_system(std::move(system))
    , m_limits(limits)
{
}

ClaudeTranslatorCore::~ClaudeTranslatorCore()
{
    closeSession();
}

bool ClaudeTranslatorCore::Admission::await_ready() const noexcept
{
    // A free gate is taken here without suspending. The flag and the queue have no lock, so they
    // must be touched from one thread only.
    if (core.m_busy)
        return false;
    core.m_busy = true;
    return true;
}

void ClaudeTranslatorCore::Admission::await_suspend(std::coroutine_handle<> caller)
{
    core.m_waiters.push_back(caller);
}

void ClaudeTranslatorCore::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // m_busy stays true while the gate passes on, so a call that arrives before the queued
    // resumption runs cannot overtake this waiter; it joins the queue instead.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // Resumed from the event loop, not from inside the releasing call.
    QMetaObject::invokeMethod(
        &m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

const QString& ClaudeTranslatorCore::workDirectory()
{
    if (!m_workDirectory) {
        const QString temporary = QDir::tempPath();
        const QString folder = temporary + QStringLiteral("/Velkor-claude-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // The temporary folder is shared and the status query's output holds
        // account details: only the owner may enter. A failure shows later,
        // when a child cannot start or write there.
        QDir().mkpath(temporary);
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        // Stored even when mkdir failed, so later calls return the same path and do not try to
        // create it again.
        m_workDirectory = folder;
    }
    return *m_workDirectory;
}

void ClaudeTranslatorCore::closeSession()
{
    if (m_session)
        m_session->close();
    m_session.reset();
}

std::shared_ptr<ClaudeSession> ClaudeTranslatorCore::startSession(const QString& executable)
{
    // A child that still runs is replaced too once its reader has finished, since no further
    // answer could be read from it.
    if (m_session && m_session->isRunning() && !m_session->reader->isFinished())
        return m_session;
    // Closed before the new start, so that a start that throws leaves m_session empty and the next
    // call tries again.
    closeSession();
    try {
        m_session = std::make_shared<ClaudeSession>(executable, workDirectory(), m_system(), m_limits);
    } catch (const ClaudeSystemError& error) {
        const QString description = QString::fromUtf8(error.what());
        throw ClaudeTranslationError(VKText::prefixed(ClaudeTexts::startFailedPrefix(), { description, description, description }));
    }
    return m_session;
}

QCoro::Task<Translation> ClaudeTranslatorCore::translate(QString text, QStringList context)
{
    const QString sentence = text.trimmed();
    // Blank text comes back untrimmed as both fields, without waiting at the gate or starting a
    // child.
    if (sentence.isEmpty())
        co_return Translation { text, text };

    co_await acquire();
    // Nothing may come between the wait and this guard: an exception there would leave m_busy set
    // and block the callers after it.
    const Admitted admitted { *this };
    const QString executable = locateClaudeExecutable(m_system());
    if (executable.isEmpty())
        throw ClaudeTranslationError(ClaudeTexts::notFound());
    // The local pointer keeps the session object alive across the wait below, even if m_session is
    // reset meanwhile.
    const std::shared_ptr<ClaudeSession> session = startSession(executable);

    std::exception_ptr failure;
    Translation translation;
    try {
        session->send(ClaudeConversation::makeUserMessage(sentence, context));
        const QByteArray line = co_await session->reader->nextResult(m_limits.answerTimeout);
        translation = ClaudeConversation::parseResultLine(line);
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure drops the child, a timeout included: an answer that came late could otherwise be
    // read as the result of the next sentence.
    if (failure) {
        qCWarning(servicesLog).noquote() << "A translation failed:" << loggedFailure(failure);
        closeSession();
        std::rethrow_exception(failure);
    }

    session->turns += 1;
    // With turnsPerChild at 3, the third success closes the child and the fourth call starts a new
    // one.
    if (session->turns >= m_limits.turnsPerChild)
        closeSession();
    co_return translation;
}

QCoro::Task<std::optional<VKText>> ClaudeTranslatorCore::checkAvailability()
{
    const QString executable = locateClaudeExecutable(m_system());
    if (executable.isEmpty())
        co_return ClaudeTexts::notFoundLong();

    std::optional<QJsonObject> status;
    try {
        // The query runs in its own child and does not pass the gate, so it can overlap a
        // translation.
        const QByteArray output = co_await runOnce(executable, statusArguments(), workDirectory(),
                                                   m_limits.statusTimeout, m_system(), m_limits);
        const QJsonDocument whole = QJsonDocument::fromJson(output);
        status = whole.isObject() ? std::optional(whole.object()) : extractJSONObject(QString::fromUtf8(output));
    } catch (...) {
        qCWarning(servicesLog).noquote() << "claude's status could not be read:" << loggedFailure(std::current_exception());
        status.reset();
    }

    if (status) {
        const QJsonValue loggedIn = status->value(QStringLiteral("loggedIn"));
        // Only a JSON boolean decides: true means usable, false means not signed in. A missing
        // field or another type falls through to the probe translation below.
        if (loggedIn.isBool() && loggedIn.toBool()) {
            // startSession() may close the current child, which a running translation could still
            // be using, so this is done only while the gate is free.
            if (!m_busy) {
                try {
                    startSession(executable);
                } catch (...) {
                    // The first translation tries again and reports it.
                    qCWarning(servicesLog).noquote() << "Starting claude ahead of the first translation failed:"
                                                     << loggedFailure(std::current_exception());
                }
            }
            co_return std::nullopt;
        }
        if (loggedIn.isBool())
            co_return ClaudeTexts::notSignedIn();
    }

    std::exception_ptr failure;
    try {
        // The probe waits its turn at the gate like other translations. On success its child stays
        // open for the next one, unless the turn limit is reached.
        co_await translate(probeSentence(), {});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return VKText::prefixed(ClaudeTexts::unavailablePrefix(), failure);
    co_return std::nullopt;
}
