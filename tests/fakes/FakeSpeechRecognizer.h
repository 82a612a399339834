#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/SpeechResultQueue.h"

#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A scripted analysis session: records what it is fed and emits results when
// the audio it has consumed reaches a given time, or when a test pushes them.
class FakeSpeechAnalyzer final : public SpeechAnalyzer {
public:
    struct Behaviour {
        std::optional<SpeechAudioFormat> format = SpeechAudioFormat { 48000, SpeechAudioFormat::Sample::float32 };
        bool failPrepare = false;
        bool failAnalyze = false; // once the stream has been consumed
        bool noEndTime = false;
        bool hangFinalize = false; // until cancelled
        bool failFinalize = false;
        bool failResultsAtEnd = false;
        // Emitted once the consumed audio reaches the time, in seconds.
        std::vector<std::pair<double, SpeechResult>> resultsAt;
        std::vector<SpeechResult> resultsAtFinalize;
    };

    struct Received {
        MediaTime start;
        int64_t frames;
        bool operator==(const Received&) const = default;
    };

    explicit FakeSpeechAnalyzer(Behaviour behaviour)
        : m_behaviour(std::move(behaviour))
    {
    }

    std::optional<SpeechAudioFormat> bestAvailableAudioFormat(SpeechAudioFormat considering) override;
    void prepareToAnalyze(SpeechAudioFormat format) override;
    std::optional<MediaTime> analyzeSequence(std::shared_ptr<SpeechInputStream> stream) override;
    void finalizeAndFinish(MediaTime through) override;
    void cancelAndFinishNow() override;
    std::optional<SpeechResult> nextResult() override { return m_results.next(); }

    void push(SpeechResult result) { m_results.push(std::move(result)); }

    std::vector<Received> received() const;
    std::optional<MediaTime> finalizedThrough() const;
    bool cancelled() const;
    std::optional<SpeechAudioFormat> preparedFormat() const;
    std::optional<SpeechAudioFormat> consideredFormat() const;

private:
    const Behaviour m_behaviour;
    mutable std::mutex m_mutex;
    std::condition_variable m_cancelledChanged;
    std::vector<Received> m_received;
    std::optional<MediaTime> m_finalizedThrough;
    std::optional<SpeechAudioFormat> m_prepared;
    std::optional<SpeechAudioFormat> m_considered;
    bool m_cancelled = false;
    std::shared_ptr<SpeechInputStream> m_stream;
    SpeechResultQueue m_results;
};

// A speech recogniser whose languages, models and sessions a test sets up.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool available = true;
    QList<SpeechLocale> locales { { "en-US" }, { "ja-JP" }, { "zh-TW" } };
    QSet<QString> installed { "en-US", "ja-JP", "zh-TW" };
    // What downloading a missing model does; by default it installs it.
    std::function<void(const SpeechLocale&, const SpeechAssetRequest::Progress&)> download;
    // Every session made from now on behaves so.
    FakeSpeechAnalyzer::Behaviour behaviour;
    // Calls of the recogniser's and its analyzers' preparing operations made on the GUI thread.
    static std::atomic<int> callsOnGuiThread;

    bool isAvailable() const override { return available; }
    QList<SpeechLocale> supportedLocales() const override { return locales; }
    std::optional<SpeechLocale> supportedLocale(const SpeechLocale& equivalentTo) const override;
    std::unique_ptr<SpeechAssetRequest> assetInstallationRequest(const SpeechLocale& locale) const override;
    // The model is no longer installed.
    bool setAsideUnloadableModel(const SpeechLocale& locale) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechLocale& locale) override;

    std::vector<std::shared_ptr<FakeSpeechAnalyzer>> analyzers() const;
    QList<SpeechLocale> analyzerLocales() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeSpeechAnalyzer>> m_analyzers;
    QList<SpeechLocale> m_analyzerLocales;
};
