// The whisper recogniser's plumbing on a model with the base model's real
// layout and cost but random weights: it recognises nothing meaningful, so
// these tests look at when results come, what times they carry and how the
// session ends, never at the words.
#include "platform/speech/WhisperRecognizer.h"

#include "platform/speech/SpeechThreads.h"
#include "support/TestSupport.h"
#include "support/ThreadNiceness.h"
#include "support/WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Also the timescale of the times below, so one tick is one sample.
constexpr int rate = 16000;

// Seconds of audio: a loud, speech-like buzz in the given stretches, silence elsewhere.
std::vector<float> audio(double seconds, std::vector<std::pair<double, double>> loud)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    // Each stretch includes its start, excludes its end and is cut off at the end of the audio:
    // 1.0 to 4.0 s fills samples 16000 to 63999.
    for (const auto& [from, to] : loud)
        for (auto i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate) && i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // A 180 Hz tone whose loudness swings four times a second. The factor runs from 0.2 to
            // 1.0, so the peaks lie between 0.04 and 0.2.
            samples[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)));
        }
    return samples;
}

// Queues the samples as 10 ms inputs, the first at the given second of the time line.
void queue(SpeechInputStream& stream, const std::vector<float>& samples, double firstSecond)
{
    const auto first = static_cast<int64_t>(std::llround(firstSecond * rate));
    // 160 samples are 10 ms at 16 kHz; the last input may be shorter.
    for (size_t i = 0; i < samples.size(); i += 160) {
        SpeechInput input;
        input.buffer.format = { rate, SpeechAudioFormat::Sample::float32 };
        input.buffer.floats.assign(samples.begin() + static_cast<long>(i),
                                   samples.begin() + static_cast<long>(std::min(samples.size(), i + 160)));
        // Times count samples from the start of the time line: with a first second of 2.0, the
        // second input starts at 32000 + 160 = 32160.
        input.start = { first + static_cast<int64_t>(i), rate };
        stream.yield(std::move(input));
    }
}

class WhisperRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(whisperTestModelPath().isEmpty()); }

    // Only the file name is filled in. With size 0 and no checksum or address, the tests show that
    // a model already in place is not measured against its description.
    WhisperRecognizer recognizer { SpeechModelFile { QFileInfo(whisperTestModelPath()).fileName(), 0, {}, {} },
                                   QFileInfo(whisperTestModelPath()).path() };

    // Goes through the steps a caller with 48 kHz audio would: ask for a format, get 16 kHz float
    // back, then prepare with it. The analyzer returned is ready for analyzeSequence().
    std::shared_ptr<SpeechAnalyzer> prepared(const QString& locale = QStringLiteral("en-US"))
    {
        auto analyzer = recognizer.makeAnalyzer({ locale });
        const std::optional<SpeechAudioFormat> format
            = analyzer->bestAvailableAudioFormat({ 48000, SpeechAudioFormat::Sample::float32 });
        EXPECT_EQ(format, (SpeechAudioFormat { rate, SpeechAudioFormat::Sample::float32 }));
        analyzer->prepareToAnalyze(*format);
        return analyzer;
    }

    // Runs a whole session over the audio and returns every result.
    static std::vector<SpeechResult> run(SpeechAnalyzer& analyzer, const std::vector<float>& samples, double firstSecond)
    {
        auto stream = std::make_shared<SpeechInputStream>(100000);
        // All audio is queued and the stream finished before analysis starts, so the analyzer gets
        // it much faster than real time.
        queue(*stream, samples, firstSecond);
        stream->finish();
        std::vector<SpeechResult> results;
        // Results are read on a second thread because analyzeSequence() keeps this one busy until
        // the stream ends.
        std::thread reader([&] {
            while (std::optional<SpeechResult> result = analyzer.nextResult())
                results.push_back(*result);
        });
        // Without an end time there is nothing to finalize, so the session is cancelled. One of
        // the two calls must be made, or nextResult() would not end and the join below would hang.
        const std::optional<MediaTime> end = analyzer.analyzeSequence(stream);
        if (end)
            analyzer.finalizeAndFinish(*end);
        else
            analyzer.cancelAndFinishNow();
        reader.join();
        return results;
    }
};

TEST_F(WhisperRecognizerTest, OffersItsLanguagesAndUsesAModelInPlaceAsItIs)
{
    EXPECT_EQ(recognizer.supportedLocale({ "zh_tw" }), SpeechLocale { "zh-TW" });
    EXPECT_EQ(recognizer.supportedLocale({ "ja" }), SpeechLocale { "ja-JP" });
    EXPECT_EQ(recognizer.supportedLocale({ "en" }), std::nullopt) << "two English regions: none is guessed";
    EXPECT_EQ(recognizer.supportedLocale({ "xx-YY" }), std::nullopt);
    EXPECT_EQ(recognizer.assetInstallationRequest({ "zh-TW" }), nullptr);

    // The request is only created, not run, so this needs no network. The model path is known even
    // though neither file nor folder exists.
    WhisperRecognizer missing(SpeechModelFile::whisperBase(), QDir::tempPath() + "/orvane-no-such-folder");
    EXPECT_NE(missing.assetInstallationRequest({ "zh-TW" }), nullptr);
    EXPECT_EQ(missing.modelPath(), QDir::tempPath() + "/orvane-no-such-folder/ggml-base-q5_1.bin");
}

TEST_F(WhisperRecognizerTest, AModelThatIsNotOneFailsToPrepare)
{
    QTemporaryDir folder;
    QFile bad(folder.filePath("ggml-base-q5_1.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file exists under the right name, so the error must come from reading its content, not
    // from its absence.
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    WhisperRecognizer broken(SpeechModelFile::whisperBase(), folder.path());
    auto analyzer = broken.makeAnalyzer({ "en-US" });
    try {
        analyzer->prepareToAnalyze({ rate, SpeechAudioFormat::Sample::float32 });
        FAIL() << "a model that is not one loaded";
    } catch (const SpeechModelUnavailable& failure) {
        EXPECT_EQ(failure.reason(), SpeechModelUnavailable::Reason::unreadable);
        EXPECT_EQ(failure.path(), broken.modelPath());
        EXPECT_EQ(failure.url(), SpeechModelFile::whisperBase().url.toString());
    }
}

TEST_F(WhisperRecognizerTest, SpeechGivesLiveResultsThenOneTimedFinalResult)
{
    auto analyzer = prepared();
    // 3 s of speech from 1.0 s of the stream, which starts 2.0 s into the recording.
    const std::vector<float> samples = audio(5.0, { { 1.0, 4.0 } });
    // 2.5 s into the samples, which is 1.5 s after the speech begins at 1.0 s.
    const auto firstPart = samples.begin() + 2 * rate + rate / 2;
    auto stream = std::make_shared<SpeechInputStream>(100000);
    queue(*stream, { samples.begin(), firstPart }, 2.0);
    std::optional<MediaTime> end;
    // analyzeSequence() does not return while the stream is open, so it gets its own thread and
    // this one can read the live result. `end` is read only after the join.
    std::thread feeder([&] { end = analyzer->analyzeSequence(stream); });

    // A second and a half into the utterance, a live result comes without more audio.
    const std::optional<SpeechResult> live = analyzer->nextResult();
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->isFinal);
    EXPECT_FALSE(live->text().trimmed().isEmpty());
    // Live text has no times yet; only the runs of the final result carry them.
    EXPECT_FALSE(live->runs.first().audioTimeRange);

    // 2.0 s of offset plus the 2.5 s already queued, so the audio continues without a gap.
    queue(*stream, { firstPart, samples.end() }, 4.5);
    stream->finish();
    feeder.join();
    ASSERT_TRUE(end);
    // The end of the audio rather than of the speech: 2.0 + 5.0 = 7.0 s.
    EXPECT_EQ(*end, (MediaTime { 7 * rate, rate }));
    analyzer->finalizeAndFinish(*end);
    std::vector<SpeechResult> results;
    while (std::optional<SpeechResult> result = analyzer->nextResult())
        results.push_back(*result);

    ASSERT_FALSE(results.empty());
    const SpeechResult& final = results.back();
    ASSERT_TRUE(final.isFinal);
    for (size_t i = 0; i + 1 < results.size(); ++i)
        EXPECT_FALSE(results[i].isFinal) << "one final result, at the end of the utterance";
    // The utterance with its 200 ms of lead-in, on the recording's time line.
    EXPECT_NEAR(final.range.start, 2.0 + 1.0 - 0.2, 0.02);
    // The speech stops at 4.0 s of the samples, 6.0 s on the recording's time line.
    EXPECT_GE(final.range.end, 6.0);
    ASSERT_FALSE(final.runs.isEmpty());
    // With random weights the times inside the result are arbitrary. They are held only to
    // whisper's 30 s window from the start of the utterance, not to the end of the range.
    for (const SpeechTextRun& run : final.runs) {
        ASSERT_TRUE(run.audioTimeRange);
        EXPECT_GE(run.audioTimeRange->start, final.range.start - 0.01);
        EXPECT_LE(run.audioTimeRange->start, run.audioTimeRange->end);
        EXPECT_LE(run.audioTimeRange->end, final.range.start + 30.0);
    }
}

TEST_F(WhisperRecognizerTest, SilenceIsNeverDecoded)
{
    auto analyzer = prepared();
    std::vector<float> quiet = audio(4.0, {});
    // Room noise just below the speech level.
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = (i % 2 ? 0.008f : -0.008f);
    // Not even a live result may appear.
    EXPECT_TRUE(run(*analyzer, quiet, 0.0).empty());
}

TEST_F(WhisperRecognizerTest, SpeechStillHeardAtTheStopBecomesFinal)
{
    auto analyzer = prepared();
    // The buzz lasts to the very last sample, so no silence closes the utterance; finishing the
    // session has to.
    const std::vector<SpeechResult> results = run(*analyzer, audio(2.0, { { 0.5, 2.0 } }), 0.0);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results.back().isFinal);
}

TEST_F(WhisperRecognizerTest, EveryUtteranceGetsItsFinalResultWhenTheDecoderFallsBehind)
{
    auto analyzer = prepared();
    // Six utterances, all heard at once: far faster than they are decoded, so
    // live decodes give way, but no final one.
    std::vector<std::pair<double, double>> loud;
    // The utterances start at 0.5, 2.7 and so on up to 11.5 s, each 1.5 s long with 0.7 s of
    // silence before the next. The last ends at 13.0 s, inside the 14 s of audio.
    for (int u = 0; u < 6; ++u)
        loud.emplace_back(0.5 + 2.2 * u, 0.5 + 2.2 * u + 1.5);
    std::vector<SpeechResult> finals;
    for (const SpeechResult& result : run(*analyzer, audio(14.0, loud), 0.0))
        if (result.isFinal)
            finals.push_back(result);
    // Fatal, because the loop below indexes the final results by utterance.
    ASSERT_EQ(finals.size(), loud.size());
    for (size_t u = 0; u < loud.size(); ++u)
        EXPECT_NEAR(finals[u].range.start, loud[u].first - 0.2, 0.02) << "utterance " << u;
}

TEST_F(WhisperRecognizerTest, CancelEndsADecodeAndTheResultsAtOnce)
{
    auto analyzer = prepared();
    auto stream = std::make_shared<SpeechInputStream>(100000);
    // The stream is never finished, so only the cancel can end analyzeSequence().
    queue(*stream, audio(9.0, { { 0.0, 9.0 } }), 0.0);
    // Starts with a value, so that nullopt at the end proves the feeder's call returned it.
    std::optional<MediaTime> end = MediaTime {};
    std::thread feeder([&] { end = analyzer->analyzeSequence(stream); });
    // May come before the feeder has begun or in the middle of its work; the outcome must be the
    // same.
    analyzer->cancelAndFinishNow();
    while (analyzer->nextResult()) {
    }
    feeder.join();
    EXPECT_EQ(end, std::nullopt);
}

TEST_F(WhisperRecognizerTest, DecodesBelowTheEncodersPriorityOnAShareOfTheCores)
{
    auto analyzer = prepared();
    // Polled, since a newly started thread may not have lowered its priority yet. Exactly one
    // thread may run at this niceness.
    EXPECT_TRUE(testing_support::spinUntil([] {
        const std::vector<int> niceness = testing_support::threadNiceness();
        return std::count(niceness.begin(), niceness.end(), SpeechThreads::niceness) == 1;
    }));
    EXPECT_GT(SpeechThreads::niceness, 10) << "x265's own workers run at 10";

    struct Case {
        int cores;
        int threads;
    };
    // The cases fit a quarter of the cores, held between 2 and 4 but not above the number of
    // cores: 12 gives 3, 64 stays at 4, and 1 stays at 1.
    for (const Case c : { Case { 1, 1 }, Case { 2, 2 }, Case { 4, 2 }, Case { 8, 2 }, Case { 12, 3 }, Case { 16, 4 }, Case { 64, 4 } })
        EXPECT_EQ(SpeechThreads::countFor(c.cores), c.threads) << c.cores;
}

}
