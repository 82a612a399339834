#include "services/SpeechTranscriptionService.h"

#include "platform/speech/PocketSphinxRecognizer.h"
#include "platform/threading/PromiseRunner.h"
#include "services/AudioFeed.h"
#include "services/SentenceAssembler.h"

#include <QCoroFuture>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {

// Runs blocking work on a thread of its own (callers keep the future in a
// variable before awaiting it: GCC 12 destroys a lambda temporary inside a
// co_await expression twice); the future carries its value or
// its exception with the exception's own type.
template <class R>
QFuture<R> onOwnThread(std::function<R()> work)
{
    return runPromised([](std::function<void()> job) { std::thread(std::move(job)).detach(); }, std::move(work));
}

QString liveText(const QString& preview, const QString& text)
{
    if (preview.isEmpty())
        return text;
    if (text.isEmpty())
        return preview;
    return preview + (SentenceAssembler::needsSpace(preview, text) ? QStringLiteral(" ") : QString()) + text;
}

void runResults(std::shared_ptr<SpeechAnalyzer> analyzer, int maxCharacters, QString locale,
                TranscriptionService::FinalCallback onFinal, TranscriptionService::VolatileCallback onVolatile)
{
    SentenceAssembler assembler(SentenceAssembler::defaultMaxDuration, maxCharacters,
                                SentenceAssembler::defaultSilenceFlush, locale);
    try {
        while (std::optional<SpeechResult> result = analyzer->nextResult()) {
            if (result->isFinal) {
                for (const TranscriptSegment& segment : assembler.ingest(*result))
                    if (onFinal)
                        onFinal(segment);
                if (onVolatile)
                    onVolatile(assembler.preview());
            } else if (onVolatile) {
                onVolatile(liveText(assembler.preview(), result->text().trimmed()));
            }
        }
    } catch (...) {
        // A failed end of the results ends the session like a normal one.
    }
    for (const TranscriptSegment& segment : assembler.flush())
        if (onFinal)
            onFinal(segment);
    if (onVolatile)
        onVolatile(QString());
}

}

SpeechTranscriptionError SpeechTranscriptionError::unsupportedLocale(QString id)
{
    return { Kind::unsupportedLocale,
             { QStringLiteral("這台電腦不支援辨識這個語言：") + id,
               QStringLiteral("This computer does not support speech recognition for this language: ") + id,
               QStringLiteral("このコンピュータはこの言語の音声認識に対応していません：") + id } };
}

SpeechTranscriptionError SpeechTranscriptionError::noCompatibleFormat()
{
    return { Kind::noCompatibleFormat,
             { QStringLiteral("找不到語音辨識可用的音訊格式"),
               QStringLiteral("No audio format compatible with speech recognition was found"),
               QStringLiteral("音声認識に使えるオーディオフォーマットが見つかりません") } };
}

SpeechTranscriptionError SpeechTranscriptionError::modelNotInstalled(QString id, QString package)
{
    return { Kind::modelNotInstalled,
             { QStringLiteral("這台電腦沒有安裝這個語言的語音模型：") + id + QStringLiteral("。請安裝 Debian 套件 ")
                   + package,
               QStringLiteral("The speech model for this language is not installed on this computer: ") + id
                   + QStringLiteral(". Install the Debian package ") + package,
               QStringLiteral("このコンピュータにはこの言語の音声モデルがインストールされていません：") + id
                   + QStringLiteral("。Debian パッケージ ") + package + QStringLiteral(" をインストールしてください") } };
}

SpeechTranscriptionService::SpeechTranscriptionService()
    : SpeechTranscriptionService(std::make_shared<PocketSphinxRecognizer>())
{
}

SpeechTranscriptionService::SpeechTranscriptionService(std::shared_ptr<SpeechRecognizer> recognizer,
                                                       std::chrono::milliseconds stopLimit)
    : m_recognizer(std::move(recognizer))
    , m_stopLimit(stopLimit)
{
}

SpeechTranscriptionService::~SpeechTranscriptionService()
{
    if (!m_session)
        return;
    m_feed.store(nullptr);
    m_session->stream->finish();
    m_session->analyzer->cancelAndFinishNow();
    // No callback may run once the service is gone.
    m_session->feedTask.waitForFinished();
    m_session->resultsTask.waitForFinished();
}

QCoro::Task<QList<SpeechLocale>> SpeechTranscriptionService::supportedLocales()
{
    if (!m_recognizer->isAvailable())
        co_return QList<SpeechLocale> {};
    QList<SpeechLocale> locales = m_recognizer->supportedLocales();
    std::stable_sort(locales.begin(), locales.end(),
                     [](const SpeechLocale& a, const SpeechLocale& b) { return a.identifier < b.identifier; });
    co_return locales;
}

SpeechLocale SpeechTranscriptionService::resolveLocale(const SpeechLocale& locale) const
{
    std::optional<SpeechLocale> resolved = m_recognizer->supportedLocale(locale);
    if (!resolved)
        throw SpeechTranscriptionError::unsupportedLocale(locale.identifier);
    return *resolved;
}

QCoro::Task<void> SpeechTranscriptionService::prepare(SpeechLocale locale)
{
    const SpeechLocale resolved = resolveLocale(locale);
    std::shared_ptr<SpeechAssetRequest> request = m_recognizer->assetInstallationRequest(resolved);
    if (!request)
        co_return;
    try {
        QFuture<void> download = onOwnThread<void>([request] { request->downloadAndInstall(); });
        co_await download;
    } catch (const SpeechModelNotInstalled& missing) {
        throw SpeechTranscriptionError::modelNotInstalled(missing.locale(), missing.package());
    }
}

QCoro::Task<void> SpeechTranscriptionService::start(SpeechLocale locale)
{
    if (m_session)
        co_await stop();
    const SpeechLocale resolved = resolveLocale(locale);
    std::shared_ptr<SpeechAnalyzer> analyzer = m_recognizer->makeAnalyzer(resolved);
    const std::optional<SpeechAudioFormat> format
        = analyzer->bestAvailableAudioFormat({ audioSampleRate, SpeechAudioFormat::Sample::float32 });
    if (!format)
        throw SpeechTranscriptionError::noCompatibleFormat();
    try {
        QFuture<void> prepared = onOwnThread<void>([analyzer, format] { analyzer->prepareToAnalyze(*format); });
        co_await prepared;
    } catch (const SpeechModelNotInstalled& missing) {
        throw SpeechTranscriptionError::modelNotInstalled(missing.locale(), missing.package());
    }

    auto stream = std::make_shared<SpeechInputStream>(SpeechInputStream::defaultCapacity);
    const int limit = SentenceAssembler::maxCharacters(resolved.identifier);
    auto session = std::make_unique<Session>();
    session->analyzer = analyzer;
    session->stream = stream;
    session->resultsTask = onOwnThread<void>(
        [analyzer, limit, id = resolved.identifier, onFinal = m_onFinal, onVolatile = m_onVolatile] {
            runResults(analyzer, limit, id, onFinal, onVolatile);
        });
    session->feedTask = onOwnThread<std::optional<MediaTime>>([analyzer, stream] { return analyzer->analyzeSequence(stream); });
    m_session = std::move(session);
    m_feed.store(std::make_shared<AudioFeed>(*format, stream));
}

void SpeechTranscriptionService::append(AudioBufferPtr buffer, double time)
{
    if (!buffer)
        return;
    if (const std::shared_ptr<AudioFeed> feed = m_feed.load())
        feed->append(*buffer, time);
}

QCoro::Task<void> SpeechTranscriptionService::stop()
{
    if (!m_session)
        co_return;
    const std::unique_ptr<Session> session = std::move(m_session);
    m_feed.store(nullptr);
    session->stream->finish();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A coarse timer may fire 5 % early: 400 ms short of the stop's limit.
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, [analyzer = session->analyzer] { analyzer->cancelAndFinishNow(); });
    watchdog.start(m_stopLimit);

    std::optional<MediaTime> through;
    try {
        through = co_await session->feedTask;
    } catch (...) {
        through.reset();
    }
    if (through) {
        try {
            QFuture<void> finalized = onOwnThread<void>(
                [analyzer = session->analyzer, time = *through] { analyzer->finalizeAndFinish(time); });
            co_await finalized;
        } catch (...) {
            session->analyzer->cancelAndFinishNow();
        }
    } else {
        session->analyzer->cancelAndFinishNow();
    }
    co_await session->resultsTask;
    watchdog.stop();
}
