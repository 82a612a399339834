/*
 * Turns 16 kHz 16-bit audio into live and final text with pocketsphinx. The recogniser maps a
 * locale to a known model and its files, then hands out an install request or an analyzer.
 * prepareToAnalyze must come first, since it loads the decoder; analyzeSequence then pulls input,
 * cuts it into 10 ms frames and lets their loudness open and close utterances in the decoder.
 * Results pass through a queue that nextResult reads, and finalizeAndFinish closes an utterance
 * still open at the end. Cancelling touches only the atomic flag, the locked stream and the queue,
 * not the decoder.
 */
#include "platform/speech/PocketSphinxRecognizer.h"

#include "platform/PlatformError.h"
#include "platform/SpeechResultQueue.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

namespace {

const QString errorDomain = QStringLiteral("Orvane.Speech");

struct KnownModel {
    QString locale;
    QString folder;
    QString package;
};

const QList<KnownModel>& knownModels()
{
    static const QList<KnownModel> models { { QStringLiteral("en-US"), QStringLiteral("en-us"),
                                              QStringLiteral("pocketsphinx-en-us") } };
    return models;
}

struct ModelFiles {
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // The acoustic model is a folder, so its mdef file is looked for instead; the other two must
    // be plain files. The disk is read on every call, so a model installed while the program runs
    // is seen by the next one.
    bool present() const
    {
        return QFileInfo::exists(acousticModel + QStringLiteral("/mdef")) && QFileInfo(languageModel).isFile()
            && QFileInfo(dictionary).isFile();
    }
};

// The folder name is used twice for the acoustic model: "en-us" under
// /usr/share/pocketsphinx/model gives en-us/en-us, en-us/en-us.lm.bin and
// en-us/cmudict-en-us.dict.
ModelFiles filesOf(const QString& modelFolder, const KnownModel& model)
{
    const QDir dir(QDir(modelFolder).filePath(model.folder));
    return { dir.filePath(model.folder), dir.filePath(model.folder + QStringLiteral(".lm.bin")),
             dir.filePath(QStringLiteral("cmudict-") + model.folder + QStringLiteral(".dict")) };
}

// Matches the identifier exactly. The pointer leads into the static list and so stays valid; null
// means that no model is known, installed or not.
const KnownModel* modelFor(const SpeechLocale& locale)
{
    for (const KnownModel& model : knownModels())
        if (model.locale == locale.identifier)
            return &model;
    return nullptr;
}

class MissingModelRequest final : public SpeechAssetRequest {
public:
    explicit MissingModelRequest(KnownModel model)
        : m_model(std::move(model))
    {
    }
    // Nothing is fetched here: the exception carries the locale and the package that has to be
    // installed.
    void downloadAndInstall() override { throw SpeechModelNotInstalled(m_model.locale, m_model.package); }

private:
    KnownModel m_model;
};

// Cuts the audio into utterances by energy and decodes each as its own stream.
// pocketsphinx's own silence removal is off: it shifts word times.
class PocketSphinxAnalyzer final : public SpeechAnalyzer {
public:
    static constexpr int rate = 16000;
    static constexpr int frameSamples = rate / 100;
    // Frame RMS above -40 dBFS counts as speech.
    static constexpr double speechLevel = 32768.0 * 0.01;
    static constexpr int startFrames = 10; // 100 ms of speech starts an utterance
    static constexpr int preRollFrames = 20; // with 200 ms of audio before it
    static constexpr int endFrames = 50; // 500 ms of quiet ends it
    static constexpr int longestFrames = 1500; // as do 15 s of speech
    static constexpr int partialFrames = 25; // a live result every 250 ms

    PocketSphinxAnalyzer(KnownModel model, ModelFiles files)
        : m_model(std::move(model))
        , m_files(std::move(files))
    {
    }

    ~PocketSphinxAnalyzer() override
    {
        // Tested one by one, because both stay null until prepareToAnalyze, and a failed ps_init
        // leaves a config without a decoder.
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }

    std::optional<SpeechAudioFormat> bestAvailableAudioFormat(SpeechAudioFormat) override
    {
        return SpeechAudioFormat { rate, SpeechAudioFormat::Sample::int16 };
    }

    void prepareToAnalyze(SpeechAudioFormat format) override
    {
        if (format != SpeechAudioFormat { rate, SpeechAudioFormat::Sample::int16 })
            throw PlatformError(errorDomain, 1, QStringLiteral("The speech recogniser takes 16 kHz 16-bit audio only"));
        if (!m_files.present())
            throw SpeechModelNotInstalled(m_model.locale, m_model.package);
        // These byte arrays own the characters that the argument list below points to, so they
        // have to live until cmd_ln_init returns.
        const QByteArray hmm = QFile::encodeName(m_files.acousticModel);
        const QByteArray lm = QFile::encodeName(m_files.languageModel);
        const QByteArray dict = QFile::encodeName(m_files.dictionary);
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                               dict.constData(), "-remove_silence", "no", "-logfn", "/dev/null", nullptr);
        if (m_config)
            m_decoder = ps_init(m_config);
        // Covers both failures, since the decoder also stays null when no config could be made.
        if (!m_decoder)
            throw PlatformError(errorDomain, 2,
                                QStringLiteral("Could not load the speech model in ") + m_files.acousticModel);
    }

    std::optional<MediaTime> analyzeSequence(std::shared_ptr<SpeechInputStream> stream) override
    {
        {
            std::lock_guard lock(m_streamMutex);
            m_stream = stream;
        }
        // The stream is stored before the flag is read, while cancelAndFinishNow sets the flag
        // before it looks for the stream. Whichever runs first, one of them cancels the stream, so
        // next() is not left waiting.
        if (m_cancelled)
            stream->cancel();
        while (std::optional<SpeechInput> input = stream->next()) {
            if (m_cancelled)
                break;
            consume(*input);
        }
        if (m_cancelled || !m_positioned)
            return std::nullopt;
        // The end of the audio taken in, counted in samples at 16 kHz.
        return MediaTime { m_position, rate };
    }

    void finalizeAndFinish(MediaTime) override
    {
        if (!m_cancelled && m_inUtterance) {
            // The last samples may not fill a frame. They are decoded without a loudness check, so
            // that a word's end is not cut off; outside an utterance they are left out.
            if (!m_frame.empty() && ps_process_raw(m_decoder, m_frame.data(), m_frame.size(), FALSE, FALSE) < 0)
                throw PlatformError(errorDomain, 3, QStringLiteral("The speech recogniser failed"));
            m_frame.clear();
            endUtterance(m_position);
        }
        m_results.finish();
    }

    void cancelAndFinishNow() override
    {
        m_cancelled = true;
        {
            std::lock_guard lock(m_streamMutex);
            if (m_stream)
                m_stream->cancel();
        }
        m_results.finish();
    }

    std::optional<SpeechResult> nextResult() override { return m_results.next(); }

private:
    struct Frame {
        std::vector<int16_t> samples;
        int64_t start;
    };

    void consume(const SpeechInput& input)
    {
        if (input.buffer.format.sample != SpeechAudioFormat::Sample::int16 || input.start.timescale <= 0)
            return;
        // From here on, times are sample counts at 16 kHz. After 1600 samples from 0, the next
        // input must start at exactly 1600 to count as continuous.
        const int64_t start = input.start.convertedTo(rate).value;
        const int64_t expected = m_position;
        if (!m_positioned || start != expected) {
            // A jump in the time line ends what was being heard.
            if (m_inUtterance)
                endUtterance(expected);
            // Drops a partly filled frame and the pre-roll, which would otherwise join audio from
            // both sides of the jump. It comes after endUtterance, which still needs the old time
            // line's end.
            resetEndpointing();
            m_position = start;
            m_positioned = true;
        }
        for (int16_t sample : input.buffer.ints) {
            if (m_frame.empty())
                m_frameStart = m_position;
            m_frame.push_back(sample);
            ++m_position;
            if (m_frame.size() == frameSamples) {
                processFrame(Frame { std::move(m_frame), m_frameStart });
                // A moved-from vector has no specified content; clearing it makes it a valid empty
                // frame again.
                m_frame.clear();
            }
        }
    }

    void resetEndpointing()
    {
        m_frame.clear();
        m_preRoll.clear();
        m_loudRun = 0;
    }

    // Takes whole frames of 160 samples only, so the division never meets a zero size. The sum is
    // a double because squares of 16-bit samples would soon overflow an int.
    static bool isLoud(const std::vector<int16_t>& samples)
    {
        double sum = 0;
        for (int16_t s : samples)
            sum += static_cast<double>(s) * s;
        return std::sqrt(sum / static_cast<double>(samples.size())) > speechLevel;
    }

    // Outside an utterance, frames only wait in the pre-roll and one quiet frame restarts the loud
    // count. Inside, each frame is decoded before the partial and the end are considered, so that
    // both include it.
    void processFrame(Frame frame)
    {
        const bool loud = isLoud(frame.samples);
        if (!m_inUtterance) {
            m_loudRun = loud ? m_loudRun + 1 : 0;
            m_preRoll.push_back(std::move(frame));
            // Keeps the ten loud frames and the twenty before them. If frames 50 to 59 are the
            // first loud ones, frames 30 to 59 are held and the utterance starts at sample 4800,
            // or 0.3 s.
            while (m_preRoll.size() > static_cast<size_t>(startFrames + preRollFrames))
                m_preRoll.pop_front();
            if (m_loudRun >= startFrames)
                startUtterance();
            return;
        }
        decode(frame.samples);
        ++m_utteranceFrames;
        m_quietRun = loud ? 0 : m_quietRun + 1;
        if (++m_framesSincePartial >= partialFrames) {
            m_framesSincePartial = 0;
            reportPartial(frame.start + frameSamples);
        }
        if (m_quietRun >= endFrames || m_utteranceFrames >= longestFrames)
            endUtterance(frame.start + frameSamples);
    }

    void startUtterance()
    {
        if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0)
            throw PlatformError(errorDomain, 3, QStringLiteral("The speech recogniser failed"));
        m_inUtterance = true;
        m_utteranceStart = m_preRoll.front().start;
        m_utteranceFrames = 0;
        m_quietRun = 0;
        m_framesSincePartial = 0;
        m_lastPartial.clear();
        // The pre-roll counts towards the longest length: a full one already uses 30 of the 1500
        // frames. It does not count towards the first partial, which is due 25 frames later.
        for (const Frame& frame : m_preRoll) {
            decode(frame.samples);
            ++m_utteranceFrames;
        }
        m_preRoll.clear();
    }

    void decode(const std::vector<int16_t>& samples)
    {
        if (ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE) < 0)
            throw PlatformError(errorDomain, 3, QStringLiteral("The speech recogniser failed"));
    }

    double seconds(int64_t samples) const { return static_cast<double>(samples) / rate; }

    // Pushes the decoder's present guess for the whole utterance so far, as one run without word
    // times. An unchanged guess is not sent again, even though its end has moved on.
    void reportPartial(int64_t now)
    {
        int32 score = 0;
        const char* hyp = ps_get_hyp(m_decoder, &score);
        const QString text = hyp ? QString::fromUtf8(hyp).trimmed() : QString();
        if (text.isEmpty() || text == m_lastPartial)
            return;
        m_lastPartial = text;
        m_results.push({ { { text, std::nullopt } }, { seconds(m_utteranceStart), seconds(now) }, false });
    }

    // Sentence marks and silences such as <s> and <sil>, and noises written as [NOISE] or
    // ++NOISE++, are not spoken words.
    static bool isFiller(const QString& word)
    {
        return word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(QStringLiteral("++"));
    }

    void endUtterance(int64_t end)
    {
        // Cleared before the decoder call, so that an exception there does not leave an utterance
        // that finalizeAndFinish would try to end again.
        m_inUtterance = false;
        // The count stood still during the utterance; without this, a single loud frame would
        // start the next one. Speech running past 15 s is still kept, because the frames that
        // start the next utterance are in its pre-roll.
        m_loudRun = 0;
        if (ps_end_utt(m_decoder) < 0)
            throw PlatformError(errorDomain, 3, QStringLiteral("The speech recogniser failed"));
        SpeechResult result { {}, { seconds(m_utteranceStart), seconds(end) }, true };
        const double origin = seconds(m_utteranceStart);
        for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
            QString word = QString::fromUtf8(ps_seg_word(seg));
            // The dictionary marks other pronunciations with a number, so "read(2)" becomes
            // "read". A bracket in first place is not taken for such a mark.
            if (const qsizetype variant = word.indexOf(u'('); variant > 0)
                word.truncate(variant);
            if (isFiller(word))
                continue;
            int startFrame = 0;
            int endFrame = 0;
            ps_seg_frames(seg, &startFrame, &endFrame);
            // The decoder counts 10 ms frames from the utterance's start and its end frame is
            // inclusive, hence the + 1. With an origin of 0.3 s, frames 20 to 49 give 0.5 to 0.8
            // s. The leading space lets the runs join into a sentence.
            result.runs.append({ result.runs.isEmpty() ? word : QStringLiteral(" ") + word,
                                 SpeechTimeRange { origin + startFrame / 100.0, origin + (endFrame + 1) / 100.0 } });
        }
        // An utterance of fillers alone gives no final result.
        if (!result.runs.isEmpty())
            m_results.push(std::move(result));
    }

    KnownModel m_model;
    ModelFiles m_files;
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;

    std::atomic<bool> m_cancelled = false;
    std::mutex m_streamMutex;
    std::shared_ptr<SpeechInputStream> m_stream;
    SpeechResultQueue m_results;

    // The feed thread's state, then the finishing call's.
    bool m_positioned = false;
    int64_t m_position = 0;
    std::vector<int16_t> m_frame;
    int64_t m_frameStart = 0;
    std::deque<Frame> m_preRoll;
    int m_loudRun = 0;
    bool m_inUtterance = false;
    int64_t m_utteranceStart = 0;
    int m_utteranceFrames = 0;
    int m_quietRun = 0;
    int m_framesSincePartial = 0;
    QString m_lastPartial;
};

}

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelFolder)
    : m_modelFolder(std::move(modelFolder))
{
}

QList<SpeechLocale> PocketSphinxRecognizer::supportedLocales() const
{
    QList<SpeechLocale> locales;
    for (const KnownModel& model : knownModels())
        if (filesOf(m_modelFolder, model).present())
            locales.append({ model.locale });
    return locales;
}

std::optional<SpeechLocale> PocketSphinxRecognizer::supportedLocale(const SpeechLocale& equivalentTo) const
{
    // Known models count even when missing, so that preparing one says what to install.
    QList<SpeechLocale> known;
    for (const KnownModel& model : knownModels())
        known.append({ model.locale });
    return matchSpeechLocale(known, equivalentTo);
}

std::unique_ptr<SpeechAssetRequest> PocketSphinxRecognizer::assetInstallationRequest(const SpeechLocale& locale) const
{
    const KnownModel* model = modelFor(locale);
    if (!model)
        throw PlatformError(errorDomain, 4, QStringLiteral("No speech model is known for ") + locale.identifier);
    // Null means that there is nothing to install.
    if (filesOf(m_modelFolder, *model).present())
        return nullptr;
    return std::make_unique<MissingModelRequest>(*model);
}

std::shared_ptr<SpeechAnalyzer> PocketSphinxRecognizer::makeAnalyzer(const SpeechLocale& locale)
{
    const KnownModel* model = modelFor(locale);
    if (!model)
        throw PlatformError(errorDomain, 4, QStringLiteral("No speech model is known for ") + locale.identifier);
    // The files are not checked here; prepareToAnalyze does that and throws
    // SpeechModelNotInstalled.
    return std::make_shared<PocketSphinxAnalyzer>(*model, filesOf(m_modelFolder, *model));
}
