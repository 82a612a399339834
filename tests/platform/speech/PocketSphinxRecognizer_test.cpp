/*
 * Runs the PocketSphinx recognizer on the recording installed with it, and checks which locales it
 * offers, how a missing model is reported and how cancelling ends a waiting analysis. Audio goes
 * in as timed blocks on a SpeechInputStream, analyzeSequence consumes them, and results are read
 * with nextResult until it returns nothing. An analyzer has to be prepared before the analysis,
 * and finished or cancelled before its results are read to the end. The tests need the English
 * model and the recording on the machine.
 */
#include "platform/speech/PocketSphinxRecognizer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString testRecording = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// The file has no header and is taken as 16-bit samples in the machine's byte order. An unreadable
// file gives an empty vector, which the caller checks for; an odd last byte is dropped, so 5 bytes
// give 2 samples.
std::vector<int16_t> readRaw(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Queues the samples as 10 ms inputs starting at the given sample.
void queue(SpeechInputStream& stream, const std::vector<int16_t>& samples, int64_t firstSample)
{
    // At 16000 samples a second, 160 samples are 10 ms. The last block may be shorter: 400 samples
    // are queued as 160, 160 and 80.
    for (size_t i = 0; i < samples.size(); i += 160) {
        SpeechInput input;
        input.buffer.format = { 16000, SpeechAudioFormat::Sample::int16 };
        input.buffer.ints.assign(samples.begin() + static_cast<long>(i),
                                 samples.begin() + static_cast<long>(std::min(samples.size(), i + 160)));
        // Times count samples from the start of the time line: with firstSample 160000 and i = 320
        // the block starts at 160320 / 16000 = 10.02 s.
        input.start = { firstSample + static_cast<int64_t>(i), 16000 };
        stream.yield(std::move(input));
    }
}

// Leaves out results that are not final. The loop runs until nextResult returns nothing, so call
// it after the analyzer has been finished.
std::vector<SpeechResult> finals(SpeechAnalyzer& analyzer)
{
    std::vector<SpeechResult> out;
    while (auto result = analyzer.nextResult())
        if (result->isFinal)
            out.push_back(*result);
    return out;
}

TEST(PocketSphinxRecognizer, OffersTheInstalledEnglishModel)
{
    PocketSphinxRecognizer recognizer;
    EXPECT_EQ(recognizer.supportedLocales(), QList<SpeechLocale> { { "en-US" } });
    EXPECT_EQ(recognizer.supportedLocale({ "en-US" }), SpeechLocale { "en-US" });
    // Case and the kind of separator do not matter, and a language alone finds its installed
    // region. Another region of the same language is not replaced by en-US.
    EXPECT_EQ(recognizer.supportedLocale({ "en_us" }), SpeechLocale { "en-US" });
    EXPECT_EQ(recognizer.supportedLocale({ "en" }), SpeechLocale { "en-US" });
    EXPECT_EQ(recognizer.supportedLocale({ "en-GB" }), std::nullopt);
    EXPECT_EQ(recognizer.supportedLocale({ "zh-TW" }), std::nullopt);
    // Null means that there is nothing to install.
    EXPECT_EQ(recognizer.assetInstallationRequest({ "en-US" }), nullptr);
}

TEST(PocketSphinxRecognizer, MissingModelNamesThePackageToInstall)
{
    QTemporaryDir empty;
    PocketSphinxRecognizer recognizer(empty.path());
    EXPECT_TRUE(recognizer.supportedLocales().isEmpty());
    // The locale is still recognised although the list of installed ones is empty; that is what
    // lets a caller go on to ask for the installation.
    ASSERT_EQ(recognizer.supportedLocale({ "en-US" }), SpeechLocale { "en-US" });
    const auto request = recognizer.assetInstallationRequest({ "en-US" });
    ASSERT_NE(request, nullptr);
    try {
        request->downloadAndInstall();
        FAIL() << "a missing model cannot be downloaded";
    } catch (const SpeechModelNotInstalled& missing) {
        EXPECT_EQ(missing.locale(), "en-US");
        EXPECT_EQ(missing.package(), "pocketsphinx-en-us");
    }
    const auto analyzer = recognizer.makeAnalyzer({ "en-US" });
    // Making the analyzer works without a model; the error comes when it is prepared.
    EXPECT_THROW(analyzer->prepareToAnalyze({ 16000, SpeechAudioFormat::Sample::int16 }), SpeechModelNotInstalled);
}

TEST(PocketSphinxRecognizer, RecognisesTheTestRecordingWithWordTimes)
{
    const std::vector<int16_t> samples = readRaw(testRecording);
    ASSERT_FALSE(samples.empty());
    PocketSphinxRecognizer recognizer;
    const auto analyzer = recognizer.makeAnalyzer({ "en-US" });
    // Offered 48 kHz float, the analyzer answers with the format it wants, so converting the audio
    // is up to the caller.
    const auto format = analyzer->bestAvailableAudioFormat({ 48000, SpeechAudioFormat::Sample::float32 });
    ASSERT_EQ(format, (SpeechAudioFormat { 16000, SpeechAudioFormat::Sample::int16 }));
    analyzer->prepareToAnalyze(*format);

    // The same recording twice, the second copy after a jump in the time line.
    auto stream = std::make_shared<SpeechInputStream>(100000);
    // All blocks are queued before anything consumes them, on this same thread, so the stream must
    // take them without waiting for a reader.
    queue(*stream, samples, 0);
    // Starts at sample 160000, which is 10 s.
    queue(*stream, samples, 10 * 16000);
    // Without this, analyzeSequence would go on waiting for more input.
    stream->finish();
    const std::optional<MediaTime> end = analyzer->analyzeSequence(stream);
    ASSERT_TRUE(end);
    // The end is that of the last block on the time line, so the gap between the two copies is
    // included.
    EXPECT_EQ(end->convertedTo(16000).value, 10 * 16000 + static_cast<int64_t>(samples.size()));
    analyzer->finalizeAndFinish(*end);

    const std::vector<SpeechResult> results = finals(*analyzer);
    // The jump in time separates the copies into two results instead of joining them into one.
    ASSERT_EQ(results.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const double offset = i * 10.0;
        const SpeechResult& result = results[i];
        EXPECT_EQ(result.text(), "go forward ten meters");
        ASSERT_EQ(result.runs.size(), 4);
        // The space belongs to the word after it, so that the runs put together give the full
        // text.
        EXPECT_EQ(result.runs[1].text, " forward");
        EXPECT_NEAR(result.runs[0].audioTimeRange->start, offset + 0.5, 0.15);
        EXPECT_NEAR(result.runs[3].audioTimeRange->end, offset + 2.4, 0.3);
        for (const auto& run : result.runs) {
            EXPECT_LE(run.audioTimeRange->start, run.audioTimeRange->end);
            EXPECT_GE(run.audioTimeRange->start, result.range.start);
            EXPECT_LE(run.audioTimeRange->end, result.range.end);
        }
        EXPECT_GE(result.range.start, offset);
        // Each result must lie within its own copy of the recording, with 10 ms to spare at the
        // end.
        EXPECT_LE(result.range.end, offset + samples.size() / 16000.0 + 0.01);
    }
}

TEST(PocketSphinxRecognizer, CancelUnblocksAWaitingAnalysis)
{
    PocketSphinxRecognizer recognizer;
    const auto analyzer = recognizer.makeAnalyzer({ "en-US" });
    analyzer->prepareToAnalyze({ 16000, SpeechAudioFormat::Sample::int16 });
    auto stream = std::make_shared<SpeechInputStream>();
    // Starts with a value, so that finding it empty afterwards proves analyzeSequence returned
    // nothing.
    std::optional<MediaTime> end { MediaTime {} };
    std::thread feed([&] { end = analyzer->analyzeSequence(stream); });
    // The stream is empty and never finished, so nothing else would end the analysis. The cancel
    // may come before or after the thread starts to wait, and must work in both cases.
    analyzer->cancelAndFinishNow();
    // The thread writes to end, so it has to be joined before end is read.
    feed.join();
    EXPECT_EQ(end, std::nullopt);
    EXPECT_EQ(analyzer->nextResult(), std::nullopt);
}

}
