/*
 * Each session plays a script: makeAnalyzer() gives it a copy of the current behaviour,
 * analyzeSequence() drains the input stream and pushes results as the audio reaches their times,
 * and finalizeAndFinish() pushes the last ones and finishes the queue that nextResult() reads.
 * Cancelling can come from another thread at any point; it cancels the stream, wakes a hanging
 * finalize and finishes the queue. The mutex guards the session's records and is not held while
 * waiting for input, so a test can look at them midway.
 */
#include "fakes/FakeSpeechRecognizer.h"

#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QThread>

// Static, so the count runs on across recognisers; a test that checks it needs a known starting
// value.
std::atomic<int> FakeSpeechRecognizer::callsOnGuiThread = 0;

namespace {
void noteThread()
{
    // Without an application object there is no GUI thread to compare with, and nothing is
    // counted.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++FakeSpeechRecognizer::callsOnGuiThread;
}
}

namespace {
PlatformError fakeError(const char* what)
{
    return PlatformError(QStringLiteral("Fake.Speech"), 1, QString::fromUtf8(what));
}
}

std::optional<SpeechAudioFormat> FakeSpeechAnalyzer::bestAvailableAudioFormat(SpeechAudioFormat considering)
{
    noteThread();
    std::lock_guard lock(m_mutex);
    m_considered = considering;
    return m_behaviour.format;
}

void FakeSpeechAnalyzer::prepareToAnalyze(SpeechAudioFormat format)
{
    noteThread();
    if (m_behaviour.failPrepare)
        throw fakeError("prepare failed");
    std::lock_guard lock(m_mutex);
    m_prepared = format;
}

std::optional<MediaTime> FakeSpeechAnalyzer::analyzeSequence(std::shared_ptr<SpeechInputStream> stream)
{
    {
        std::lock_guard lock(m_mutex);
        // Kept so that cancelAndFinishNow() can reach the stream. A cancel that came earlier found
        // no stream, so it is applied here; the shared lock means one side or the other catches
        // it.
        m_stream = stream;
        if (m_cancelled)
            stream->cancel();
    }
    size_t nextScripted = 0;
    std::optional<MediaTime> end;
    while (std::optional<SpeechInput> input = stream->next()) {
        const int64_t frames = input->buffer.frameCount();
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back({ input->start, frames });
        }
        // Frames are added as ticks of the start's timescale. A start of 48000/48000 with 4800
        // frames ends at 52800/48000, or 1.1 s, so a result set for 1.0 is pushed now and one for
        // 1.2 waits.
        end = MediaTime { input->start.value + frames, input->start.timescale };
        // Walks the script in list order, so it must be sorted by time: an early result behind a
        // later one waits for it. One buffer can release several results, and those beyond the end
        // of the audio are never pushed.
        while (nextScripted < m_behaviour.resultsAt.size() && end->seconds() >= m_behaviour.resultsAt[nextScripted].first)
            m_results.push(m_behaviour.resultsAt[nextScripted++].second);
    }
    if (m_behaviour.failAnalyze)
        throw fakeError("analysis failed");
    if (m_behaviour.noEndTime)
        return std::nullopt;
    // A stream that gave no input ends at zero; no end time at all is reported only through
    // noEndTime.
    return end ? end : MediaTime { 0, 1 };
}

void FakeSpeechAnalyzer::finalizeAndFinish(MediaTime through)
{
    {
        std::unique_lock lock(m_mutex);
        m_finalizedThrough = through;
        // The wait releases the mutex, which lets cancelAndFinishNow() set the flag. If the
        // session is already cancelled it returns at once.
        if (m_behaviour.hangFinalize)
            m_cancelledChanged.wait(lock, [&] { return m_cancelled; });
        // The remaining results are dropped, and finishing the queue is left to
        // cancelAndFinishNow().
        if (m_cancelled)
            return;
    }
    // Thrown before the queue is finished, so a reader sees no end of results until the session is
    // cancelled.
    if (m_behaviour.failFinalize)
        throw fakeError("finalize failed");
    for (const SpeechResult& result : m_behaviour.resultsAtFinalize)
        m_results.push(result);
    m_results.finish(m_behaviour.failResultsAtEnd ? std::make_exception_ptr(fakeError("results failed")) : nullptr);
}

void FakeSpeechAnalyzer::cancelAndFinishNow()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_stream)
            m_stream->cancel();
    }
    // Sent after the flag is set and the mutex released, so the woken finalize can take the lock
    // and see the flag.
    m_cancelledChanged.notify_all();
    m_results.finish(m_behaviour.failResultsAtEnd ? std::make_exception_ptr(fakeError("results failed")) : nullptr);
}

std::vector<FakeSpeechAnalyzer::Received> FakeSpeechAnalyzer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::optional<MediaTime> FakeSpeechAnalyzer::finalizedThrough() const
{
    std::lock_guard lock(m_mutex);
    return m_finalizedThrough;
}

bool FakeSpeechAnalyzer::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::optional<SpeechAudioFormat> FakeSpeechAnalyzer::preparedFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_prepared;
}

std::optional<SpeechAudioFormat> FakeSpeechAnalyzer::consideredFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_considered;
}

std::optional<SpeechLocale> FakeSpeechRecognizer::supportedLocale(const SpeechLocale& equivalentTo) const
{
    noteThread();
    return matchSpeechLocale(locales, equivalentTo);
}

namespace {
class FakeAssetRequest final : public SpeechAssetRequest {
public:
    explicit FakeAssetRequest(std::function<void(const Progress&)> download)
        : m_download(std::move(download))
    {
    }
    void downloadAndInstall(Progress progress) override { m_download(progress); }

private:
    std::function<void(const Progress&)> m_download;
};
}

std::unique_ptr<SpeechAssetRequest> FakeSpeechRecognizer::assetInstallationRequest(const SpeechLocale& locale) const
{
    noteThread();
    // No request means there is nothing to download.
    if (installed.contains(locale.identifier))
        return nullptr;
    // The method is const, but a download changes the installed set. The request holds this bare
    // pointer, so the recogniser must outlive it.
    auto* self = const_cast<FakeSpeechRecognizer*>(this);
    return std::make_unique<FakeAssetRequest>([self, locale](const SpeechAssetRequest::Progress& progress) {
        // Looked up when the download runs, not when the request is made. A scripted download has
        // to add the model to installed itself if it should count as present.
        if (self->download)
            self->download(locale, progress);
        else
            self->installed.insert(locale.identifier);
    });
}

bool FakeSpeechRecognizer::setAsideUnloadableModel(const SpeechLocale& locale)
{
    noteThread();
    // After this, assetInstallationRequest() offers a download for the locale again.
    installed.remove(locale.identifier);
    return true;
}

std::shared_ptr<SpeechAnalyzer> FakeSpeechRecognizer::makeAnalyzer(const SpeechLocale& locale)
{
    noteThread();
    auto analyzer = std::make_shared<FakeSpeechAnalyzer>(behaviour);
    std::lock_guard lock(m_mutex);
    // Both lists grow under one lock, so the analyzer and the locale at the same index belong
    // together.
    m_analyzers.push_back(analyzer);
    m_analyzerLocales.append(locale);
    return analyzer;
}

std::vector<std::shared_ptr<FakeSpeechAnalyzer>> FakeSpeechRecognizer::analyzers() const
{
    std::lock_guard lock(m_mutex);
    return m_analyzers;
}

QList<SpeechLocale> FakeSpeechRecognizer::analyzerLocales() const
{
    std::lock_guard lock(m_mutex);
    return m_analyzerLocales;
}
