/*
 * Simulates a transcriber whose sessions the test drives by hand. start and stop both close a
 * running session through endSession, which hands the pending texts to the installed callbacks.
 * The callbacks, the append times and the install log share one mutex, while the running flag is
 * atomic.
 */
#include "fakes/FakeTranscriptionService.h"

QCoro::Task<QList<SpeechLocale>> FakeTranscriptionService::supportedLocales()
{
    co_await enter(QStringLiteral("supportedLocales"));
    // A copy first: co_return moves from the lvalue it is given.
    QList<SpeechLocale> answer = locales;
    co_return answer;
}

QCoro::Task<void> FakeTranscriptionService::prepare(SpeechLocale locale)
{
    // Logged before enter, so a held or failed prepare shows up as well.
    prepareCalls << locale;
    co_await enter(QStringLiteral("prepare"));
}

void FakeTranscriptionService::setOnVolatile(VolatileCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onVolatile = std::move(callback);
    // Each installation is logged, including one that sets an empty callback.
    m_installs << QStringLiteral("onVolatile");
}

void FakeTranscriptionService::setOnFinal(FinalCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onFinal = std::move(callback);
    m_installs << QStringLiteral("onFinal");
}

void FakeTranscriptionService::setOnModelProgress(ProgressCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onModelProgress = std::move(callback);
    m_installs << QStringLiteral("onModelProgress");
}

QCoro::Task<void> FakeTranscriptionService::start(SpeechLocale locale)
{
    startCalls << locale;
    // A session still running delivers its last texts before the new start is entered.
    endSession();
    co_await enter(QStringLiteral("start"));
    // Reached only once enter has come back without an exception, so a held or failed start leaves
    // no session and append drops its buffers.
    m_running = true;
}

void FakeTranscriptionService::append(AudioBufferPtr, double time)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_appended << time;
}

QCoro::Task<void> FakeTranscriptionService::stop()
{
    endSession();
    // This path does not pass through enter, so the operation is recorded here instead.
    if (stopsWithoutSuspending) {
        record(QStringLiteral("stop"));
        co_return;
    }
    co_await enter(QStringLiteral("stop"));
}

void FakeTranscriptionService::endSession()
{
    if (!m_running)
        return;
    // The flag and the list are cleared before any callback runs, so a callback that calls stop
    // again does not deliver the same texts twice.
    m_running = false;
    const QList<TranscriptSegment> remaining = std::exchange(pendingFinals, {});
    for (const TranscriptSegment& segment : remaining)
        emitFinal(segment);
    emitVolatile(QString());
}

void FakeTranscriptionService::emitVolatile(const QString& text)
{
    // The callback is copied under the lock and called after it is released, so it may install
    // callbacks or append without a deadlock on m_mutex.
    VolatileCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onVolatile;
    }
    if (callback)
        callback(text);
}

void FakeTranscriptionService::emitFinal(const TranscriptSegment& segment)
{
    FinalCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onFinal;
    }
    if (callback)
        callback(segment);
}

QList<double> FakeTranscriptionService::appendedTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_appended;
}

int FakeTranscriptionService::callbackInstalls(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_installs.count(name);
}

void FakeTranscriptionService::emitModelProgress(double fraction)
{
    ProgressCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_onModelProgress;
    }
    if (callback)
        callback(fraction);
}
