#pragma once

#include "core/TranscriptionService.h"
#include "core/VKText.h"
#include "platform/SpeechRecognizer.h"

#include <QFuture>

#include <atomic>
#include <chrono>
#include <memory>

class AudioFeed;

class SpeechTranscriptionError : public VKLocalizedError {
public:
    enum class Kind { unsupportedLocale,
                      noCompatibleFormat,
                      modelUnavailable };

    static SpeechTranscriptionError unsupportedLocale(QString identifier);
    static SpeechTranscriptionError noCompatibleFormat();
    // Says what went wrong and what to do: connect, free space, or put the file in place by hand.
    static SpeechTranscriptionError modelUnavailable(const SpeechModelUnavailable& failure);

    Kind kind() const { return m_kind; }
    VKText text() const override { return m_text; }

private:
    SpeechTranscriptionError(Kind kind, VKText text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    VKText m_text;
};

// Live transcription of a recording's mixed audio, cut into sentences. One
// session per recording; callbacks run on the session's results thread.
class SpeechTranscriptionService final : public TranscriptionService {
public:
    static constexpr std::chrono::milliseconds defaultStopLimit { 8000 };

    // On whisper, with its model in the user's data folder.
    SpeechTranscriptionService();
    explicit SpeechTranscriptionService(std::shared_ptr<SpeechRecognizer> recognizer,
                                        std::chrono::milliseconds stopLimit = defaultStopLimit);
    // Ends a running session without waiting for its finishing work.
    ~SpeechTranscriptionService() override;

    QCoro::Task<QList<SpeechLocale>> supportedLocales() override;
    QCoro::Task<void> prepare(SpeechLocale locale) override;
    void setOnVolatile(VolatileCallback callback) override { m_onVolatile = std::move(callback); }
    void setOnFinal(FinalCallback callback) override { m_onFinal = std::move(callback); }
    void setOnModelProgress(ProgressCallback callback) override { m_onModelProgress = std::move(callback); }
    QCoro::Task<void> start(SpeechLocale locale) override;
    void append(AudioBufferPtr buffer, double time) override;
    QCoro::Task<void> stop() override;

private:
    struct Session {
        std::shared_ptr<SpeechAnalyzer> analyzer;
        std::shared_ptr<SpeechInputStream> stream;
        QFuture<std::optional<MediaTime>> feedTask;
        QFuture<void> resultsTask;
    };

    const std::shared_ptr<SpeechRecognizer> m_recognizer;
    const std::chrono::milliseconds m_stopLimit;
    VolatileCallback m_onVolatile;
    FinalCallback m_onFinal;
    ProgressCallback m_onModelProgress;
    std::unique_ptr<Session> m_session;
    std::atomic<std::shared_ptr<AudioFeed>> m_feed;
};
