#include "platform/speech/WhisperRecognizer.h"

#include "platform/CorruptFile.h"
#include "platform/PlatformError.h"
#include "platform/SpeechResultQueue.h"
#include "platform/logging/LogCategories.h"
#include "platform/speech/SpeechThreads.h"
#include "platform/speech/WhisperLocales.h"
#include "platform/threading/Guarded.h"

#include <QDir>
#include <QFileInfo>

#include <whisper.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const QString errorDomain = QStringLiteral("Orvane.Speech");
constexpr int rate = 16000;
// What whisper takes, the only format offered and accepted.
constexpr SpeechAudioFormat takenFormat { rate, SpeechAudioFormat::Sample::float32 };

void quietLog(ggml_log_level, const char*, void*) { }

class ModelDownloadRequest final : public SpeechAssetRequest {
public:
    ModelDownloadRequest(SpeechModelFile model, QString folder)
        : m_model(std::move(model))
        , m_folder(std::move(folder))
    {
    }
    void downloadAndInstall(Progress progress) override { downloadSpeechModel(m_model, m_folder, progress); }

private:
    SpeechModelFile m_model;
    QString m_folder;
};

// Cuts the audio into utterances by energy: whisper is never given what the
// endpointing calls silence, where it tends to invent text.
class Endpointer {
public:
    static constexpr int frameSamples = rate / 100;
    static constexpr float speechLevel = 0.01f; // frame RMS above -40 dBFS counts as speech
    static constexpr int startFrames = 10; // 100 ms of speech starts an utterance
    static constexpr int preRollFrames = 20; // with 200 ms of audio before it
    static constexpr int endFrames = 50; // 500 ms of quiet ends it
    static constexpr int longestFrames = 1000; // as do 10 s of speech

    enum class Event { none,
                       started,
                       continued,
                       ended };

    // Takes one frame; an utterance's audio so far is in utterance().
    Event push(const float* samples, int64_t start)
    {
        double sum = 0;
        for (int i = 0; i < frameSamples; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        const bool loud = std::sqrt(sum / frameSamples) > speechLevel;
        if (!m_inUtterance) {
            m_loudRun = loud ? m_loudRun + 1 : 0;
            if (m_preRoll.empty())
                m_preRollStart = start;
            m_preRoll.insert(m_preRoll.end(), samples, samples + frameSamples);
            const size_t keep = static_cast<size_t>(startFrames + preRollFrames) * frameSamples;
            if (m_preRoll.size() > keep) {
                const size_t drop = m_preRoll.size() - keep;
                m_preRoll.erase(m_preRoll.begin(), m_preRoll.begin() + static_cast<long>(drop));
                m_preRollStart += static_cast<int64_t>(drop);
            }
            if (m_loudRun < startFrames)
                return Event::none;
            m_inUtterance = true;
            m_utterance.swap(m_preRoll);
            m_utteranceStart = m_preRollStart;
            m_quietRun = 0;
            return Event::started;
        }
        m_utterance.insert(m_utterance.end(), samples, samples + frameSamples);
        m_quietRun = loud ? 0 : m_quietRun + 1;
        if (m_quietRun >= endFrames || m_utterance.size() >= static_cast<size_t>(longestFrames) * frameSamples)
            return Event::ended;
        return Event::continued;
    }

    bool inUtterance() const { return m_inUtterance; }
    const std::vector<float>& utterance() const { return m_utterance; }
    int64_t utteranceStart() const { return m_utteranceStart; }

    // Ends the utterance (once its audio has been taken) and forgets the pre-roll.
    void reset()
    {
        m_inUtterance = false;
        m_utterance.clear();
        m_preRoll.clear();
        m_loudRun = 0;
        m_quietRun = 0;
    }

private:
    bool m_inUtterance = false;
    std::vector<float> m_preRoll;
    int64_t m_preRollStart = 0;
    std::vector<float> m_utterance;
    int64_t m_utteranceStart = 0;
    int m_loudRun = 0;
    int m_quietRun = 0;
};

bool endsOnWholeCharacter(const QByteArray& utf8)
{
    int i = static_cast<int>(utf8.size()) - 1;
    int continuation = 0;
    while (i >= 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
        ++continuation;
        --i;
    }
    if (i < 0)
        return continuation == 0;
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
        : (lead >> 4) == 0xE                                ? 3
        : (lead >> 3) == 0x1E                               ? 4
                                                            : 1;
    return continuation + 1 >= length;
}

class WhisperAnalyzer final : public SpeechAnalyzer {
public:
    // A volatile decode after every second of an utterance.
    static constexpr int volatileFrames = 100;
    // whisper's own threshold: a segment more likely no speech than speech is dropped.
    static constexpr float noSpeechLimit = 0.6f;
    // The final decodes waiting hold at most this much audio (1.9 MB); past it
    // the feed waits for the decoder, and the input stream, bounded itself,
    // drops its oldest input. Half a minute behind, no result is live anyway.
    static constexpr size_t mostWaitingFinalSamples = size_t(30) * rate;

    WhisperAnalyzer(WhisperLocale locale, QString modelPath, QUrl modelUrl, int threads)
        : m_locale(std::move(locale))
        , m_modelPath(std::move(modelPath))
        , m_modelUrl(std::move(modelUrl))
        , m_threads(threads)
    {
    }

    ~WhisperAnalyzer() override
    {
        {
            std::lock_guard lock(m_jobsMutex);
            m_closing = true;
            m_cancelled = true;
        }
        m_jobsChanged.notify_all();
        if (m_decoder.joinable())
            m_decoder.join();
        if (m_context)
            whisper_free(m_context);
    }

    std::optional<SpeechAudioFormat> bestAvailableAudioFormat(SpeechAudioFormat) override
    {
        return takenFormat;
    }

    void prepareToAnalyze(SpeechAudioFormat format) override
    {
        if (format != takenFormat)
            throw PlatformError(errorDomain, 1, QStringLiteral("The speech recogniser takes 16 kHz float audio only"));
        if (!m_locale.scriptConversion.isEmpty())
            m_script = std::make_unique<ScriptConverter>(m_locale.scriptConversion);
        whisper_log_set(quietLog, nullptr);
        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = false;
        m_context = whisper_init_from_file_with_params(QFile::encodeName(m_modelPath).constData(), params);
        if (!m_context)
            throw SpeechModelUnavailable(SpeechModelUnavailable::Reason::unreadable, m_modelPath, m_modelUrl.toString(),
                                         QStringLiteral("whisper cannot load it"));
        m_decoder = std::thread([this] { decodeLoop(); });
    }

    std::optional<MediaTime> analyzeSequence(std::shared_ptr<SpeechInputStream> stream) override
    {
        m_stream.set(stream);
        if (m_cancelled)
            stream->cancel();
        while (std::optional<SpeechInput> input = stream->next()) {
            if (m_cancelled)
                break;
            consume(*input);
        }
        if (m_cancelled || !m_positioned)
            return std::nullopt;
        return MediaTime { m_position, rate };
    }

    void finalizeAndFinish(MediaTime) override
    {
        if (!m_cancelled && m_endpointer.inUtterance())
            endUtterance();
        std::unique_lock lock(m_jobsMutex);
        m_jobsChanged.wait(lock, [&] { return m_cancelled || (m_jobs.empty() && !m_decoding); });
        lock.unlock();
        m_results.finish();
    }

    void cancelAndFinishNow() override
    {
        {
            std::lock_guard lock(m_jobsMutex);
            m_cancelled = true;
            m_jobs.clear();
        }
        m_jobsChanged.notify_all();
        if (const auto stream = m_stream.get())
            stream->cancel();
        m_results.finish();
    }

    std::optional<SpeechResult> nextResult() override { return m_results.next(); }

private:
    struct Job {
        std::vector<float> samples;
        int64_t start;
        bool final;
    };

    // The feed thread's side.

    void consume(const SpeechInput& input)
    {
        if (input.buffer.format != takenFormat || input.start.timescale <= 0)
            return;
        const int64_t start = input.start.convertedTo(rate).value;
        if (!m_positioned || start != m_position) {
            // A jump in the time line ends what was being heard.
            if (m_endpointer.inUtterance())
                endUtterance();
            m_endpointer.reset();
            m_frame.clear();
            m_position = start;
            m_positioned = true;
        }
        for (float sample : input.buffer.floats) {
            if (m_frame.empty())
                m_frameStart = m_position;
            m_frame.push_back(sample);
            ++m_position;
            if (m_frame.size() == Endpointer::frameSamples) {
                frame();
                m_frame.clear();
            }
        }
    }

    void frame()
    {
        switch (m_endpointer.push(m_frame.data(), m_frameStart)) {
        case Endpointer::Event::none: break;
        case Endpointer::Event::started: m_framesSinceVolatile = 0; break;
        case Endpointer::Event::continued:
            if (++m_framesSinceVolatile >= volatileFrames) {
                m_framesSinceVolatile = 0;
                queue({ m_endpointer.utterance(), m_endpointer.utteranceStart(), false });
            }
            break;
        case Endpointer::Event::ended: endUtterance(); break;
        }
    }

    void endUtterance()
    {
        queue({ m_endpointer.utterance(), m_endpointer.utteranceStart(), true });
        m_endpointer.reset();
    }

    // Live decodes give way: one that has not started yet is out of date once
    // a newer one or a final decode comes, one that runs is stopped for a
    // final decode, and none is queued while a final one waits. Final decodes
    // are never dropped.
    void queue(Job job)
    {
        {
            std::unique_lock lock(m_jobsMutex);
            const auto waitingFinals = [&] {
                size_t samples = 0;
                for (const Job& waiting : m_jobs)
                    samples += waiting.final ? waiting.samples.size() : 0;
                return samples;
            };
            if (job.final) {
                m_jobsChanged.wait(lock, [&] {
                    const size_t waiting = waitingFinals();
                    return m_cancelled || waiting == 0 || waiting + job.samples.size() <= mostWaitingFinalSamples;
                });
                if (m_decodingLive)
                    m_liveGivesWay = true;
            } else if (waitingFinals() > 0) {
                return;
            }
            if (m_cancelled)
                return;
            std::erase_if(m_jobs, [](const Job& waiting) { return !waiting.final; });
            m_jobs.push_back(std::move(job));
        }
        m_jobsChanged.notify_all();
    }

    // The decoder thread's side.

    void decodeLoop()
    {
        SpeechThreads::lowerCurrentThread();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_jobsMutex);
                m_jobsChanged.wait(lock, [&] { return m_closing || !m_jobs.empty(); });
                if (m_closing)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_decoding = true;
                m_decodingLive = !job.final;
                m_liveGivesWay = false;
            }
            try {
                if (std::optional<SpeechResult> result = decode(job))
                    m_results.push(std::move(*result));
            } catch (...) {
                m_results.finish(std::current_exception());
            }
            {
                std::lock_guard lock(m_jobsMutex);
                m_decoding = false;
                m_decodingLive = false;
            }
            m_jobsChanged.notify_all();
        }
    }

    std::optional<SpeechResult> decode(const Job& job)
    {
        const QByteArray language = m_locale.language.toLatin1();
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = m_threads;
        params.language = language.constData();
        params.no_context = true;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.print_special = false;
        params.suppress_nst = true;
        params.no_speech_thold = noSpeechLimit;
        // The encoder works on what there is, not on a padded 30 s window.
        const double seconds = static_cast<double>(job.samples.size()) / rate;
        params.audio_ctx = std::min(1500, static_cast<int>(std::ceil(seconds * 50)) + 32);
        // No second tries at higher temperatures: each would cost a whole decode
        // again (five decoders at once) and hold up the result. Nor more tokens
        // than fast speech has (about ten a second in Chinese), so that a decode
        // caught in a repetition loop ends.
        params.temperature_inc = 0;
        params.max_tokens = 16 + static_cast<int>(12 * seconds);
        // Only the final result carries times (whisper's own segment timestamps
        // stay on for both: without them it tends to run to its token limit).
        params.token_timestamps = job.final;
        params.abort_callback = [](void* self) {
            const auto* analyzer = static_cast<WhisperAnalyzer*>(self);
            return analyzer->m_cancelled.load() || analyzer->m_liveGivesWay.load();
        };
        params.abort_callback_user_data = this;

        const int status
            = whisper_full(m_context, params, job.samples.data(), static_cast<int>(job.samples.size()));
        if (m_cancelled || (!job.final && m_liveGivesWay))
            return std::nullopt;
        if (status != 0)
            throw PlatformError(errorDomain, 3, QStringLiteral("The speech recogniser failed (%1)").arg(status));

        const double origin = static_cast<double>(job.start) / rate;
        SpeechResult result;
        result.isFinal = job.final;
        result.range = { origin, origin + seconds };
        QString liveText;
        const int segments = whisper_full_n_segments(m_context);
        for (int s = 0; s < segments; ++s) {
            if (whisper_full_get_segment_no_speech_prob(m_context, s) > noSpeechLimit)
                continue;
            if (job.final)
                appendTimedRuns(result, s, origin);
            else
                liveText += QString::fromUtf8(whisper_full_get_segment_text(m_context, s));
        }
        if (!job.final) {
            liveText = liveText.trimmed();
            if (m_script && !liveText.isEmpty())
                liveText = m_script->convert(liveText);
            result.runs = { { liveText, std::nullopt } };
        }
        if (result.text().trimmed().isEmpty())
            return std::nullopt;
        return result;
    }

    // One run per whole character group of tokens, timed by whisper's token
    // times on the recording's time line.
    void appendTimedRuns(SpeechResult& result, int segment, double origin)
    {
        const whisper_token firstSpecial = whisper_token_eot(m_context);
        QList<SpeechTextRun> runs;
        QString whole;
        // Tokens are bytes, and a character may be split over two tokens, so
        // bytes are gathered until they end on a whole one.
        QByteArray open;
        double start = 0;
        double end = 0;
        const auto closeRun = [&] {
            runs.append({ QString::fromUtf8(open), SpeechTimeRange { start, std::max(start, end) } });
            whole += runs.last().text;
            open.clear();
        };
        const int tokens = whisper_full_n_tokens(m_context, segment);
        for (int t = 0; t < tokens; ++t) {
            const whisper_token_data data = whisper_full_get_token_data(m_context, segment, t);
            if (data.id >= firstSpecial)
                continue;
            const char* text = whisper_full_get_token_text(m_context, segment, t);
            if (open.isEmpty())
                start = origin + static_cast<double>(data.t0) / 100.0;
            open += text;
            end = origin + static_cast<double>(data.t1) / 100.0;
            if (endsOnWholeCharacter(open) && !open.isEmpty())
                closeRun();
        }
        if (!open.isEmpty())
            closeRun();

        if (m_script && !whole.isEmpty()) {
            // Converted as a whole, so that phrases become the locale's words;
            // put back into the runs when the length stayed, else one run.
            const QString converted = m_script->convert(whole);
            if (converted.size() == whole.size()) {
                qsizetype at = 0;
                for (SpeechTextRun& run : runs) {
                    run.text = converted.mid(at, run.text.size());
                    at += run.text.size();
                }
            } else {
                runs = { { converted, SpeechTimeRange { runs.first().audioTimeRange->start, runs.last().audioTimeRange->end } } };
            }
        }
        result.runs += runs;
    }

    const WhisperLocale m_locale;
    const QString m_modelPath;
    const QUrl m_modelUrl;
    const int m_threads;
    std::unique_ptr<ScriptConverter> m_script;
    whisper_context* m_context = nullptr;

    std::atomic<bool> m_cancelled = false;
    Guarded<std::shared_ptr<SpeechInputStream>> m_stream;
    SpeechResultQueue m_results;

    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::deque<Job> m_jobs;
    bool m_decoding = false;
    bool m_decodingLive = false;
    // The live decode running is stopped for a final one.
    std::atomic<bool> m_liveGivesWay = false;
    bool m_closing = false;
    std::thread m_decoder;

    // The feed thread's, then the finishing call's.
    bool m_positioned = false;
    int64_t m_position = 0;
    std::vector<float> m_frame;
    int64_t m_frameStart = 0;
    Endpointer m_endpointer;
    int m_framesSinceVolatile = 0;
};

const WhisperLocale& knownLocale(const SpeechLocale& locale)
{
    const WhisperLocale* known = WhisperLocale::find(locale);
    if (!known)
        throw PlatformError(errorDomain, 4, QStringLiteral("No speech language is known for ") + locale.identifier);
    return *known;
}

}

WhisperRecognizer::WhisperRecognizer(SpeechModelFile model, QString modelFolder, int threads)
    : m_model(std::move(model))
    , m_modelFolder(std::move(modelFolder))
    , m_threads(threads > 0 ? threads : SpeechThreads::count())
{
}

QString WhisperRecognizer::modelPath() const { return QDir(m_modelFolder).filePath(m_model.fileName); }

QList<SpeechLocale> WhisperRecognizer::supportedLocales() const
{
    QList<SpeechLocale> locales;
    for (const WhisperLocale& known : WhisperLocale::all())
        locales.append(known.locale);
    return locales;
}

std::optional<SpeechLocale> WhisperRecognizer::supportedLocale(const SpeechLocale& equivalentTo) const
{
    return matchSpeechLocale(supportedLocales(), equivalentTo);
}

std::unique_ptr<SpeechAssetRequest> WhisperRecognizer::assetInstallationRequest(const SpeechLocale& locale) const
{
    knownLocale(locale);
    if (QFileInfo(modelPath()).isFile())
        return nullptr;
    return std::make_unique<ModelDownloadRequest>(m_model, m_modelFolder);
}

bool WhisperRecognizer::setAsideUnloadableModel(const SpeechLocale& locale)
{
    knownLocale(locale);
    const QString aside = setAsideCorruptFile(modelPath());
    // Named by file only: the log holds no full paths.
    if (aside.isEmpty())
        qCWarning(speechLog).noquote() << "The speech model" << m_model.fileName
                                       << "cannot be loaded and could not be moved aside";
    else
        qCWarning(speechLog).noquote() << "The speech model" << m_model.fileName << "cannot be loaded; it was moved aside as"
                                       << QFileInfo(aside).fileName() << "to be downloaded anew";
    return !aside.isEmpty();
}

std::shared_ptr<SpeechAnalyzer> WhisperRecognizer::makeAnalyzer(const SpeechLocale& locale)
{
    return std::make_shared<WhisperAnalyzer>(knownLocale(locale), modelPath(), m_model.url, m_threads);
}
