#pragma once

#include "core/TranscriptionService.h"
#include "fakes/FakeGate.h"

#include <atomic>
#include <mutex>

// A scripted transcriber. Operations in calls(): "supportedLocales",
// "prepare", "start", "stop" (held or failed through FakeScript; a session
// runs from a successful start to the next stop or start). Like the real one,
// ending a session delivers the remaining text (pendingFinals) through onFinal,
// then an empty live text. Callbacks can be fired from any thread.
class FakeTranscriptionService final : public TranscriptionService, public FakeScript {
public:
    QList<SpeechLocale> locales;
    // Delivered when the running session ends.
    QList<TranscriptSegment> pendingFinals;
    // A stop that returns at once instead of passing through the event loop.
    bool stopsWithoutSuspending = false;

    QList<SpeechLocale> prepareCalls;
    QList<SpeechLocale> startCalls;

    QCoro::Task<QList<SpeechLocale>> supportedLocales() override;
    QCoro::Task<void> prepare(SpeechLocale locale) override;
    void setOnVolatile(VolatileCallback callback) override;
    void setOnFinal(FinalCallback callback) override;
    void setOnModelProgress(ProgressCallback callback) override;
    QCoro::Task<void> start(SpeechLocale locale) override;
    void append(AudioBufferPtr buffer, double time) override;
    QCoro::Task<void> stop() override;

    bool isRunning() const { return m_running; }
    void emitVolatile(const QString& text);
    void emitFinal(const TranscriptSegment& segment);
    void emitModelProgress(double fraction);
    // The times of the appended buffers; append may come from any thread.
    QList<double> appendedTimes() const;
    // "onVolatile", "onFinal", "onModelProgress".
    int callbackInstalls(const QString& name) const;

private:
    void endSession();

    mutable std::mutex m_mutex;
    VolatileCallback m_onVolatile;
    FinalCallback m_onFinal;
    ProgressCallback m_onModelProgress;
    QList<double> m_appended;
    QStringList m_installs;
    std::atomic<bool> m_running { false };
};
