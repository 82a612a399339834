/*
 * Turns a stream of audio buffers into transcript callbacks by way of a speech recogniser, with
 * blocking work on detached threads and coroutines awaiting their futures. start() builds an
 * analyzer and a bounded input stream, then runs two tasks: one feeds the stream to the analyzer,
 * the other reads its results through a sentence assembler and calls back. append() reaches the
 * stream through an atomic feed pointer, which is set only while a session takes audio. stop()
 * closes the stream, finalises or cancels the analyzer under one time limit, and waits for the
 * results task.
 */
#include "services/SpeechTranscriptionService.h"

#include "platform/logging/LogCategories.h"
#include "platform/speech/WhisperRecognizer.h"
#include "platform/threading/PromiseRunner.h"
#include "services/AudioFeed.h"
#include "services/SentenceAssembler.h"

#include <QCoroFuture>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {

// Runs blocking recogniser work on a thread of its own (callers keep the
// future in a variable before awaiting it: GCC 12 destroys a lambda temporary
// inside a co_await expression twice); the future carries its value or its
// exception with the exception's own type, a model that could not be put in
// place as the service's error.
template <class R>
QFuture<R> onOwnThread(std::function<R()> work)
{
    // The thread is detached, so nothing can join it: the returned future is the one sign that the
    // work has ended. Work that must outlive its caller therefore has to own what it uses, which
    // is why the callers capture shared pointers and copies.
    return runPromised([](std::function<void()> job) { std::thread(std::move(job)).detach(); },
                       std::function<R()>([work = std::move(work)]() -> R {
                           try {
                               return work();
                           } catch (const SpeechModelUnavailable& failure) {
                               throw SpeechTranscriptionError::modelUnavailable(failure);
                           }
                       }));
}

// Swaps the requested locale for the form the recogniser reports as supported. It throws when
// there is none; both callers run it inside onOwnThread, so that error reaches the awaiting
// coroutine through the future.
SpeechLocale resolveLocale(const SpeechRecognizer& recognizer, const SpeechLocale& locale)
{
    std::optional<SpeechLocale> resolved = recognizer.supportedLocale(locale);
    if (!resolved)
        throw SpeechTranscriptionError::unsupportedLocale(locale.identifier);
    return *resolved;
}

// Joins the unfinished sentence with the words still being guessed. If either part is empty the
// other is returned alone, so no stray space appears at an end; otherwise the assembler decides
// whether the two need one.
QString liveText(const QString& preview, const QString& text)
{
    if (preview.isEmpty())
        return text;
    if (text.isEmpty())
        return preview;
    return preview + (SentenceAssembler::needsSpace(preview, text) ? QStringLiteral(" ") : QString()) + text;
}

// Blocks on nextResult() until it returns nothing, so it needs a thread of its own, and both
// callbacks run on that thread. One final result may complete no sentence or several; a volatile
// result leaves the assembler untouched and only changes the live line.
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
                // The live line is sent again after the finished sentences, so that it drops the
                // guess this final result replaces and keeps just the part not yet cut into a
                // sentence.
                if (onVolatile)
                    onVolatile(assembler.preview());
            } else if (onVolatile) {
                onVolatile(liveText(assembler.preview(), result->text().trimmed()));
            }
        }
    } catch (...) {
        // A failed end of the results ends the session like a normal one.
        qCWarning(servicesLog).noquote() << "The speech results ended with an error:"
                                         << VKText::fromError(std::current_exception()).en;
    }
    // Reached after a normal end and after an error alike, so text held back for an unfinished
    // sentence is still delivered. The empty string that follows clears the live line and has to
    // come last.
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

SpeechTranscriptionError SpeechTranscriptionError::modelUnavailable(const SpeechModelUnavailable& failure)
{
    const QString detail = failure.detail();
    const QString& url = failure.url();
    const QString& path = failure.path();
    // What to do, then the way round it: the file put in place by hand.
    const auto orByHand = [&](const VKText& advice) {
        // Each advice comes without its closing words because this clause continues it. The
        // Japanese one stops at "もう一度", which the "お試しいただくか、" here completes, so neither half can
        // be reworded alone.
        return VKText { advice.zh + QStringLiteral("，或自行下載 ") + url + QStringLiteral(" 並放到 ") + path,
                        advice.en + QStringLiteral(", or download ") + url + QStringLiteral(" yourself and put it at ")
                            + path,
                        advice.ja + QStringLiteral("お試しいただくか、") + url + QStringLiteral(" をダウンロードして ")
                            + path + QStringLiteral(" に置いてください") };
    };
    VKText text;
    switch (failure.reason()) {
    case SpeechModelUnavailable::Reason::network:
        text = orByHand({ QStringLiteral("無法下載語音模型（") + detail + QStringLiteral("）。請連上網路後再試一次"),
                          QStringLiteral("Could not download the speech model (") + detail
                              + QStringLiteral("). Connect to the internet and try again"),
                          QStringLiteral("音声モデルをダウンロードできませんでした（") + detail
                              + QStringLiteral("）。インターネットに接続してもう一度") });
        break;
    case SpeechModelUnavailable::Reason::damaged:
        text = orByHand({ QStringLiteral("下載的語音模型不完整或已損毀（") + detail + QStringLiteral("）。請再試一次"),
                          QStringLiteral("The downloaded speech model is incomplete or damaged (") + detail
                              + QStringLiteral("). Try again"),
                          QStringLiteral("ダウンロードした音声モデルが不完全か壊れています（") + detail
                              + QStringLiteral("）。もう一度") });
        break;
    case SpeechModelUnavailable::Reason::notWritable:
        text = orByHand({ QStringLiteral("無法儲存語音模型（") + detail
                              + QStringLiteral("）。請確認磁碟還有約 60 MB 空間後再試一次"),
                          QStringLiteral("Could not save the speech model (") + detail
                              + QStringLiteral("). Make sure about 60 MB of disk space is free and try again"),
                          QStringLiteral("音声モデルを保存できませんでした（") + detail
                              + QStringLiteral("）。ディスクに約 60 MB の空きがあることを確かめてもう一度") });
        break;
    case SpeechModelUnavailable::Reason::unreadable:
        // Built without orByHand because a file already lies at the path: the user has to delete
        // it before a new download or a copy placed by hand can help.
        text = { QStringLiteral("無法讀取語音模型 ") + path + QStringLiteral("（") + detail
                     + QStringLiteral("）。請刪除這個檔案後再試一次，讓它重新下載，或自行下載 ") + url
                     + QStringLiteral(" 放到那裡"),
                 QStringLiteral("The speech model at ") + path + QStringLiteral(" cannot be read (") + detail
                     + QStringLiteral("). Delete the file and try again to download it anew, or download ") + url
                     + QStringLiteral(" yourself and put it there"),
                 QStringLiteral("音声モデル ") + path + QStringLiteral(" を読み込めません（") + detail
                     + QStringLiteral("）。ファイルを削除してもう一度お試しいただくと新たにダウンロードされます。または ")
                     + url + QStringLiteral(" をダウンロードしてそこに置いてください") };
        break;
    }
    return { Kind::modelUnavailable, std::move(text) };
}

SpeechTranscriptionService::SpeechTranscriptionService()
    : SpeechTranscriptionService(std::make_shared<WhisperRecognizer>())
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
    // The feed is withdrawn first so that later append() calls find nothing, then the stream is
    // closed and the analyzer cancelled to release the two tasks. Waiting for them before
    // cancelling could block until all the pending audio was worked through.
    m_feed.store(nullptr);
    m_session->stream->finish();
    m_session->analyzer->cancelAndFinishNow();
    // No callback may run once the service is gone.
    m_session->feedTask.waitForFinished();
    m_session->resultsTask.waitForFinished();
}

QCoro::Task<QList<SpeechLocale>> SpeechTranscriptionService::supportedLocales()
{
    // An unavailable recogniser yields an empty list, not an error, so callers see it as having no
    // languages to offer.
    if (!m_recognizer->isAvailable())
        co_return QList<SpeechLocale> {};
    QList<SpeechLocale> locales = m_recognizer->supportedLocales();
    std::stable_sort(locales.begin(), locales.end(),
                     [](const SpeechLocale& a, const SpeechLocale& b) { return a.identifier < b.identifier; });
    co_return locales;
}

QCoro::Task<void> SpeechTranscriptionService::prepare(SpeechLocale locale)
{
    // The recogniser may read the disk and download its model: never on the GUI thread.
    QFuture<void> prepared = onOwnThread<void>([recognizer = m_recognizer, locale, progress = m_onModelProgress] {
        const SpeechLocale resolved = resolveLocale(*recognizer, locale);
        const std::unique_ptr<SpeechAssetRequest> request = recognizer->assetInstallationRequest(resolved);
        // No request means there is nothing to install; the future then finishes normally.
        if (!request)
            return;
        request->downloadAndInstall(progress);
    });
    co_await prepared;
}

QCoro::Task<void> SpeechTranscriptionService::start(SpeechLocale locale)
{
    // Only one session exists at a time, so a running one is brought to its full end, last
    // sentences included, before the next is made.
    if (m_session)
        co_await stop();
    // Loading the model takes a while: the analyzer is made and prepared on a thread of its own.
    struct Prepared {
        SpeechLocale resolved;
        std::shared_ptr<SpeechAnalyzer> analyzer;
        SpeechAudioFormat format;
    };
    QFuture<Prepared> making = onOwnThread<Prepared>([recognizer = m_recognizer, locale, progress = m_onModelProgress] {
        Prepared made;
        made.resolved = resolveLocale(*recognizer, locale);
        // Makes a new analyzer on every call, because the retry below must not reuse the one that
        // failed to load. The format found here is kept in the result and later given to the audio
        // feed, so both sides work with the same one.
        const auto prepareAnalyzer = [&] {
            made.analyzer = recognizer->makeAnalyzer(made.resolved);
            const std::optional<SpeechAudioFormat> format
                = made.analyzer->bestAvailableAudioFormat({ audioSampleRate, SpeechAudioFormat::Sample::float32 });
            if (!format)
                throw SpeechTranscriptionError::noCompatibleFormat();
            made.format = *format;
            made.analyzer->prepareToAnalyze(made.format);
        };
        try {
            prepareAnalyzer();
        } catch (const SpeechModelUnavailable& failure) {
            // A damaged model (a download cut short, a disk error) is fetched
            // again as a missing one is, on this start; a fresh one that still
            // cannot be loaded fails it.
            if (failure.reason() != SpeechModelUnavailable::Reason::unreadable
                || !recognizer->setAsideUnloadableModel(made.resolved))
                throw;
            if (const std::unique_ptr<SpeechAssetRequest> request = recognizer->assetInstallationRequest(made.resolved))
                request->downloadAndInstall(progress);
            // This second attempt stands outside the try block, so whatever it throws goes
            // straight to the future and there is no third attempt.
            prepareAnalyzer();
        }
        return made;
    });
    // A failure is rethrown here, before any member has been changed, so a failed start leaves no
    // session behind and append() goes on dropping audio.
    const Prepared made = co_await making;
    const std::shared_ptr<SpeechAnalyzer> analyzer = made.analyzer;

    auto stream = std::make_shared<SpeechInputStream>(SpeechInputStream::defaultCapacity);
    const int limit = SentenceAssembler::maxCharacters(made.resolved.identifier);
    auto session = std::make_unique<Session>();
    session->analyzer = analyzer;
    session->stream = stream;
    // The callbacks are copied into the task, so those set after this point take effect with the
    // next session. The analyzer is held by shared pointer because the task may still be using it
    // when the session object is gone.
    session->resultsTask = onOwnThread<void>(
        [analyzer, limit, id = made.resolved.identifier, onFinal = m_onFinal, onVolatile = m_onVolatile] {
            runResults(analyzer, limit, id, onFinal, onVolatile);
        });
    session->feedTask = onOwnThread<std::optional<MediaTime>>([analyzer, stream] { return analyzer->analyzeSequence(stream); });
    m_session = std::move(session);
    // Published last, once both tasks run and the session is stored: from this moment append() on
    // another thread may push audio into the stream.
    m_feed.store(std::make_shared<AudioFeed>(made.format, stream));
}

void SpeechTranscriptionService::append(AudioBufferPtr buffer, double time)
{
    if (!buffer)
        return;
    // The pointer is loaded once into a local, which keeps the feed alive for this call even if
    // stop() clears the member meanwhile. Buffers that arrive outside a session are dropped.
    if (const std::shared_ptr<AudioFeed> feed = m_feed.load())
        feed->append(*buffer, time);
}

QCoro::Task<void> SpeechTranscriptionService::stop()
{
    if (!m_session)
        co_return;
    // Taking the session out of the member first means a second stop() during the awaits below
    // finds none and returns at once.
    const std::unique_ptr<Session> session = std::move(m_session);
    m_feed.store(nullptr);
    session->stream->finish();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A coarse timer may fire 5 % early: 400 ms short of the stop's limit.
    watchdog.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watchdog, &QTimer::timeout, [analyzer = session->analyzer] { analyzer->cancelAndFinishNow(); });
    // One limit covers all the waits below together, not each of them. The timer fires through
    // this thread's event loop, so nothing after this line may block the thread.
    watchdog.start(m_stopLimit);

    std::optional<MediaTime> through;
    try {
        through = co_await session->feedTask;
    } catch (...) {
        qCWarning(servicesLog).noquote() << "The speech feed ended with an error; the last utterance is dropped:"
                                         << VKText::fromError(std::current_exception()).en;
        through.reset();
    }
    if (through) {
        try {
            // finalizeAndFinish() gets its own thread because running it here would hold up the
            // event loop, and the watchdog could not fire.
            QFuture<void> finalized = onOwnThread<void>(
                [analyzer = session->analyzer, time = *through] { analyzer->finalizeAndFinish(time); });
            co_await finalized;
        } catch (...) {
            qCWarning(servicesLog).noquote() << "Finishing the speech analysis failed; it is cancelled:"
                                             << VKText::fromError(std::current_exception()).en;
            session->analyzer->cancelAndFinishNow();
        }
    } else {
        // Without an end time there is nothing to finalise up to, so the analyzer is cancelled; it
        // still has to be ended, or the results task awaited next could wait on.
        session->analyzer->cancelAndFinishNow();
    }
    // The results task flushes its last sentences before it ends, so the final callbacks have run
    // by the time stop() returns.
    co_await session->resultsTask;
    watchdog.stop();
}
