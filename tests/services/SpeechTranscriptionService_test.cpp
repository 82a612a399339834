/*
 * Runs the transcription service against a scripted recognizer and checks what reaches its
 * callbacks, and in which order. A test sets the fake's behaviour, starts a session, feeds silent
 * buffers whose time stamps set off the scripted results, and awaits stop. Stop returns after the
 * session's last callback, so the recorded events can then be compared exactly. The callbacks fill
 * a recorder that locks its lists, as the tests may read them while a session runs. Behaviour and
 * callbacks must be set before the start that is to use them.
 */
#include "services/SpeechTranscriptionService.h"

#include "fakes/FakeSpeechRecognizer.h"
#include "platform/PlatformError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

using testing_support::await;
using testing_support::spinUntil;

namespace {

using namespace std::chrono_literals;

// One run of text with its time range in seconds; the same range is given for the whole result,
// and true marks it final. The text goes through UTF-8 because some cases are Chinese.
SpeechResult finalResult(const char* text, double start, double end)
{
    return { { { QString::fromUtf8(text), SpeechTimeRange { start, end } } }, { start, end }, true };
}

// A volatile result has no time range on its run and an empty one overall, so tests can check its
// text but not its timing.
SpeechResult liveResult(const char* text)
{
    return { { { QString::fromUtf8(text), std::nullopt } }, { 0, 0 }, false };
}

// What the callbacks of one session saw, in order; "final:" or "live:" and the text.
class Recorder {
public:
    // The callbacks hold a bare this, so the recorder must outlive the sessions started with them.
    // Call it before start: a running session keeps the callbacks it began with.
    void attach(SpeechTranscriptionService& service)
    {
        service.setOnFinal([this](TranscriptSegment segment) { add("final:" + segment.original, segment); });
        service.setOnVolatile([this](QString text) { add("live:" + text, {}); });
    }

    // Returns a copy made under the lock, so a test can poll while callbacks are still adding.
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    QList<TranscriptSegment> segments() const
    {
        std::lock_guard lock(m_mutex);
        return m_segments;
    }

private:
    // A live event brings no segment, so the two lists do not run in step: the second final
    // segment may belong to the fifth event.
    void add(const QString& event, std::optional<TranscriptSegment> segment)
    {
        std::lock_guard lock(m_mutex);
        m_events << event;
        if (segment && !event.startsWith("live:"))
            m_segments << *segment;
    }

    // Guards both lists; mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    QStringList m_events;
    QList<TranscriptSegment> m_segments;
};

// The default of 480 frames is 10 ms at 48 kHz. Both channels are zeroed, as the scripted results
// depend on time and not on sound.
AudioBufferPtr silence(int64_t frames = 480)
{
    auto buffer = std::make_shared<AudioBuffer>(frames);
    std::fill(buffer->channel(0), buffer->channel(0) + frames, 0.0f);
    std::fill(buffer->channel(1), buffer->channel(1) + frames, 0.0f);
    return buffer;
}

class TranscriptionTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    Recorder recorder;

    // Attaches the recorder before a test can start a session. The stop limit is how long stop
    // lets a finalize hang before it cuts it off; the watchdog test shortens it so as not to wait
    // 8 s.
    std::unique_ptr<SpeechTranscriptionService> makeService(std::chrono::milliseconds stopLimit = 8s)
    {
        auto service = std::make_unique<SpeechTranscriptionService>(recognizer, stopLimit);
        recorder.attach(*service);
        return service;
    }

    // Analyzers are listed in the order the sessions made them, so 0 belongs to the first session.
    std::shared_ptr<FakeSpeechAnalyzer> analyzer(size_t index = 0) const { return recognizer->analyzers().at(index); }

    // Feeds 10 ms buffers covering [from, to) seconds.
    static void feed(SpeechTranscriptionService& service, double from, double to)
    {
        // Repeated adding of 0.01 picks up rounding errors: ten steps land just below 0.1. The
        // margin of 1e-9 keeps feed(0, 0.1) at ten buffers, 4800 frames, where a plain comparison
        // would send an eleventh.
        for (double t = from; t < to - 1e-9; t += 0.01)
            service.append(silence(), t);
    }
};

TEST_F(TranscriptionTest, StopWithoutSessionReturnsAtOnceAndCallsNothing)
{
    auto service = makeService();
    await(service->stop());
    // Audio outside a session is dropped: it makes no analyzer and reaches no callback.
    service->append(silence(), 0);
    EXPECT_TRUE(recorder.events().isEmpty());
    EXPECT_TRUE(recognizer->analyzers().empty());
}

TEST_F(TranscriptionTest, NoSpeechOnlyClearsTheLiveText)
{
    auto service = makeService();
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.5);
    await(service->stop());
    // The single event is the empty live text that ends a session, which tells the receiver to
    // drop its preview even when nothing was recognized.
    EXPECT_EQ(recorder.events(), QStringList { "live:" });
}

TEST_F(TranscriptionTest, PreparingAndStartingNeverUseTheRecognizerOnTheGuiThread)
{
    auto service = makeService();
    // With the model missing, prepare has to go through the installation as well, so those calls
    // are checked too.
    recognizer->installed.remove("ja-JP");
    // The counter is static and keeps what earlier tests added, hence the reset.
    FakeSpeechRecognizer::callsOnGuiThread = 0;
    await(service->prepare({ "ja-JP" }));
    await(service->start({ "ja-JP" }));
    await(service->stop());
    EXPECT_EQ(FakeSpeechRecognizer::callsOnGuiThread, 0);
    ASSERT_EQ(recognizer->analyzers().size(), 1u);
    EXPECT_TRUE(recognizer->analyzers()[0]->preparedFormat()) << "the analyzer was made and prepared";
}

TEST_F(TranscriptionTest, SentencesAndPendingTextReachTheCallbacksBeforeStopReturns)
{
    recognizer->behaviour.resultsAt = { { 0.1, finalResult("Hello world.", 0, 0.1) },
                                        { 0.2, finalResult(" How are", 0.12, 0.2) } };
    // These words come only once stop has asked for the end, so they show that stop waits for late
    // results.
    recognizer->behaviour.resultsAtFinalize = { finalResult(" you", 0.2, 0.3) };
    auto service = makeService();
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.3);
    await(service->stop());

    // "Hello world." ends a sentence and is delivered at once, followed by a cleared preview. "
    // How are" has no sentence end, so it is held back and shown live without its leading space.
    // Finalizing adds " you", and stop delivers the joined text as one segment before the last
    // clearing.
    EXPECT_EQ(recorder.events(), (QStringList { "final:Hello world.", "live:", "live:How are", "live:How are you", "final:How are you", "live:" }));
    const QList<TranscriptSegment> segments = recorder.segments();
    ASSERT_EQ(segments.size(), 2);
    // The joined segment runs from the start of its first piece, 0.12, to the end of its last,
    // 0.3.
    EXPECT_DOUBLE_EQ(segments[1].start, 0.12);
    EXPECT_DOUBLE_EQ(segments[1].end, 0.3);
    // Thirty buffers of 480 frames make 14400: finalizing reaches exactly to the end of the audio
    // fed.
    EXPECT_EQ(analyzer()->finalizedThrough(), (MediaTime { 14400, 48000 }));
    EXPECT_FALSE(analyzer()->cancelled());
}

// Pending is final text still held back for want of a sentence end, live is the volatile text
// after it, and expected is the joined preview without the "live:" prefix.
struct LiveCase {
    const char* pending;
    const char* live;
    const char* expected;
};

class LiveText : public TranscriptionTest, public ::testing::WithParamInterface<LiveCase> { };

TEST_P(LiveText, JoinsThePreviewAndTheVolatileText)
{
    auto service = makeService();
    await(service->start({ "zh-TW" }));
    // An empty pending text is not pushed at all, so that row checks the volatile text alone.
    if (*GetParam().pending)
        analyzer()->push(finalResult(GetParam().pending, 0, 0.5));
    analyzer()->push(liveResult(GetParam().live));
    const QString expected = QStringLiteral("live:") + QString::fromUtf8(GetParam().expected);
    // Results are pushed without audio and may reach the callback later, so the test polls for up
    // to 5 s. It looks for the event anywhere in the list, since the pending text can raise a
    // preview of its own first.
    EXPECT_TRUE(spinUntil([&] { return recorder.events().contains(expected); }, 5s)) << recorder.events().join('|').toStdString();
    await(service->stop());
}

// Latin words are joined with a space and Chinese ones without. Outer spaces are cut, and a blank
// volatile text leaves the pending text as it is.
INSTANTIATE_TEST_SUITE_P(Table, LiveText,
                         ::testing::Values(LiveCase { "Hello", "world", "Hello world" },
                                           LiveCase { "你好", "世界", "你好世界" },
                                           LiveCase { "", "  world ", "world" },
                                           LiveCase { "Hello", " ", "Hello" }));

TEST_F(TranscriptionTest, LocalesAreSortedByIdentifierAndEmptyWhenUnavailable)
{
    // Given out of order, so that the sorting shows.
    recognizer->locales = { { "zh-TW" }, { "en-US" }, { "ja-JP" } };
    auto service = makeService();
    EXPECT_EQ(await(service->supportedLocales()), (QList<SpeechLocale> { { "en-US" }, { "ja-JP" }, { "zh-TW" } }));
    recognizer->available = false;
    EXPECT_TRUE(await(service->supportedLocales()).isEmpty());
}

TEST_F(TranscriptionTest, UnsupportedLocaleIsRefusedWithItsIdentifier)
{
    auto service = makeService();
    // Sets the language in which what() is expected below.
    VKLanguages::save(VKLanguage::english);
    // Both methods take a locale and give something to await, so one loop over member pointers
    // holds them to the same refusal.
    for (auto attempt : { &SpeechTranscriptionService::prepare, &SpeechTranscriptionService::start }) {
        try {
            await(((*service).*attempt)({ "fr-FR" }));
            FAIL() << "expected the locale to be refused";
        } catch (const SpeechTranscriptionError& error) {
            EXPECT_EQ(error.kind(), SpeechTranscriptionError::Kind::unsupportedLocale);
            EXPECT_EQ(error.text().en, "This computer does not support speech recognition for this language: fr-FR");
            EXPECT_EQ(error.text().zh, "這台電腦不支援辨識這個語言：fr-FR");
            EXPECT_EQ(error.text().ja, "このコンピュータはこの言語の音声認識に対応していません：fr-FR");
            EXPECT_STREQ(error.what(), error.text().en.toUtf8().constData());
        }
    }
    // The refusal comes before an analyzer is made, in start as well as in prepare.
    EXPECT_TRUE(recognizer->analyzers().empty());
}

TEST_F(TranscriptionTest, BareLanguageResolvesToItsOneRegion)
{
    auto service = makeService();
    await(service->start({ "ja" }));
    // The analyzer gets the full identifier, not the bare "ja" that was passed in.
    EXPECT_EQ(recognizer->analyzerLocales(), QList<SpeechLocale> { { "ja-JP" } });
    await(service->stop());
}

TEST_F(TranscriptionTest, PrepareInstallsAMissingModelWithProgressOrSaysWhatToDo)
{
    auto service = makeService();
    std::mutex mutex;
    QList<double> progress;
    service->setOnModelProgress([&](double fraction) {
        std::lock_guard lock(mutex);
        progress << fraction;
    });
    await(service->prepare({ "en-US" }));
    EXPECT_TRUE(progress.isEmpty()) << "an installed model is used as it is";

    recognizer->installed.remove("ja-JP");
    recognizer->download = [this](const SpeechLocale& locale, const SpeechAssetRequest::Progress& report) {
        report(0.5);
        report(1.0);
        // The download itself has to mark the model as installed; the check after prepare relies
        // on it.
        recognizer->installed.insert(locale.identifier);
    };
    await(service->prepare({ "ja-JP" }));
    EXPECT_TRUE(recognizer->installed.contains("ja-JP"));
    EXPECT_EQ(progress, (QList<double> { 0.5, 1.0 }));

    recognizer->installed.remove("zh-TW");
    recognizer->download = [](const SpeechLocale&, const SpeechAssetRequest::Progress&) {
        throw SpeechModelUnavailable(SpeechModelUnavailable::Reason::network, "/models/m.bin", "https://example.org/m.bin",
                                     "Host not found");
    };
    try {
        await(service->prepare({ "zh-TW" }));
        FAIL() << "expected a missing model";
    } catch (const SpeechTranscriptionError& error) {
        EXPECT_EQ(error.kind(), SpeechTranscriptionError::Kind::modelUnavailable);
        EXPECT_EQ(error.text().en, "Could not download the speech model (Host not found). Connect to the internet and "
                                   "try again, or download https://example.org/m.bin yourself and put it at /models/m.bin");
        // The translations are checked for the address and the path alone, so their wording can
        // change without touching this test.
        for (const QString& text : { error.text().zh, error.text().ja }) {
            EXPECT_TRUE(text.contains("https://example.org/m.bin"));
            EXPECT_TRUE(text.contains("/models/m.bin"));
        }
    }

    // The failed download left zh-TW uninstalled, so the next prepare tries to download again and
    // meets this other error.
    recognizer->download = [](const SpeechLocale&, const SpeechAssetRequest::Progress&) {
        throw PlatformError("Fake.Net", 7, "offline");
    };
    EXPECT_THROW(await(service->prepare({ "zh-TW" })), PlatformError) << "other failures pass unchanged";
}

TEST_F(TranscriptionTest, FailedStartLeavesTheServiceIdle)
{
    auto service = makeService();
    recognizer->behaviour.format.reset();
    try {
        await(service->start({ "en-US" }));
        FAIL() << "expected no format";
    } catch (const SpeechTranscriptionError& error) {
        EXPECT_EQ(error.kind(), SpeechTranscriptionError::Kind::noCompatibleFormat);
        EXPECT_EQ(error.text().en, "No audio format compatible with speech recognition was found");
    }
    // With a format back in place, start gets past the format check and fails one step later,
    // while the analyzer is prepared.
    recognizer->behaviour.format = SpeechAudioFormat { 16000, SpeechAudioFormat::Sample::int16 };
    recognizer->behaviour.failPrepare = true;
    EXPECT_THROW(await(service->start({ "en-US" })), PlatformError);
    // After a failed start the service acts as if no session had begun: audio is dropped, and stop
    // does not even send the clearing live text.
    feed(*service, 0, 0.1);
    await(service->stop());
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(TranscriptionTest, FeedsMixedAudioInTheAnalyzersFormatOnAContinuousTimeLine)
{
    recognizer->behaviour.format = SpeechAudioFormat { 16000, SpeechAudioFormat::Sample::int16 };
    auto service = makeService();
    await(service->start({ "en-US" }));
    // The service offers its own 48 kHz float format, but must feed what the analyzer settles on,
    // here 16 kHz integers.
    EXPECT_EQ(analyzer()->consideredFormat(), (SpeechAudioFormat { 48000, SpeechAudioFormat::Sample::float32 }));
    EXPECT_EQ(analyzer()->preparedFormat(), recognizer->behaviour.format);
    // Odd buffers are stamped 1 ms late: 1.000, 1.011, 1.020, 1.031. Following each stamp would
    // put gaps and overlaps of 16 frames at 16 kHz into the input.
    for (int i = 0; i < 50; ++i)
        service->append(silence(480), 1.0 + i * 0.01 + (i % 2 ? 0.001 : 0)); // jitter is absorbed
    ASSERT_TRUE(spinUntil([&] { return analyzer()->received().size() == 50; }, 5s));
    await(service->stop());

    // The first stamp, 1.0 s, is frame 16000 at 16 kHz. From there each input must start where the
    // one before ended, so the frames delivered set the time line and not the later stamps.
    int64_t next = 16000;
    int64_t total = 0;
    for (const auto& input : analyzer()->received()) {
        EXPECT_EQ(input.start, (MediaTime { next, 16000 }));
        next += input.frames;
        total += input.frames;
    }
    // 480 frames at 48 kHz become 160 at 16 kHz, so about 8000 are due in all.
    EXPECT_NEAR(total, 50 * 160, 64) << "the resampler holds back only its filter delay";
}

TEST_F(TranscriptionTest, SecondStartDrainsTheFirstSessionThroughItsOwnCallbacks)
{
    recognizer->behaviour.resultsAtFinalize = { finalResult("first", 0, 0.1) };
    auto service = makeService();
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.1);

    Recorder second;
    second.attach(*service);
    // Meant for the second analyzer; the running one still answers "first".
    recognizer->behaviour.resultsAtFinalize = { finalResult("second", 0, 0.1) };
    // Starting again ends the running session as stop would. When it returns, the first ten
    // buffers, 4800 frames, are finalized and their text has gone to the first recorder.
    await(service->start({ "en-US" }));
    EXPECT_EQ(recorder.events(), (QStringList { "live:first", "final:first", "live:" }));
    EXPECT_EQ(analyzer(0)->finalizedThrough(), (MediaTime { 4800, 48000 }));
    EXPECT_TRUE(second.events().isEmpty());

    // The new session begins its time line at 0 again, independent of the first.
    feed(*service, 0, 0.1);
    await(service->stop());
    EXPECT_EQ(second.events(), (QStringList { "live:second", "final:second", "live:" }));
    EXPECT_EQ(recorder.events().size(), 3) << "the first session's callbacks got nothing more";
}

TEST_F(TranscriptionTest, CallbacksReplacedDuringASessionGetNothingFromIt)
{
    recognizer->behaviour.resultsAtFinalize = { finalResult("kept", 0, 0.1) };
    auto service = makeService();
    await(service->start({ "en-US" }));
    Recorder late;
    // Attached after start, so these callbacks would count from the next session on.
    late.attach(*service);
    feed(*service, 0, 0.1);
    await(service->stop());
    EXPECT_EQ(recorder.events(), (QStringList { "live:kept", "final:kept", "live:" }));
    EXPECT_TRUE(late.events().isEmpty());
}

TEST_F(TranscriptionTest, HungFinalizeIsCutByTheWatchdog)
{
    recognizer->behaviour.hangFinalize = true;
    recognizer->behaviour.resultsAt = { { 0.05, finalResult("almost", 0, 0.05) } };
    // Finalize hangs here, so stop returns only because the limit runs out and the analyzer is
    // cancelled. Text received before that is still delivered as a segment.
    auto service = makeService(200ms);
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.1);
    await(service->stop());
    EXPECT_TRUE(analyzer()->cancelled());
    EXPECT_EQ(recorder.events(), (QStringList { "live:almost", "final:almost", "live:" }));
}

// One way for a session to end badly; finalized tells whether the analyzer still got its finalize
// call.
struct FailureCase {
    const char* name;
    FakeSpeechAnalyzer::Behaviour behaviour;
    bool finalized;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedEnd : public TranscriptionTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(FailedEnd, StillFlushesAndClearsTheLiveText)
{
    recognizer->behaviour = GetParam().behaviour;
    // Must follow the assignment above, which replaces the whole behaviour and would wipe these
    // results.
    recognizer->behaviour.resultsAt = { { 0.05, finalResult("pending", 0, 0.05) } };
    auto service = makeService();
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.1);
    await(service->stop());
    // Compares just the ending: the held text becomes a segment, then the preview is cleared.
    EXPECT_EQ(recorder.events().mid(recorder.events().size() - 2), (QStringList { "final:pending", "live:" }));
    EXPECT_EQ(analyzer()->finalizedThrough().has_value(), GetParam().finalized);
    // With ResultsError the failure comes at the end of the results, after finalize, so no cancel
    // is demanded. The std::string makes this a comparison of text, not of pointers.
    EXPECT_TRUE(analyzer()->cancelled() || GetParam().name == std::string("ResultsError"));
}

// Lets a table row name the one field it changes and leave the others at their defaults.
FakeSpeechAnalyzer::Behaviour with(std::function<void(FakeSpeechAnalyzer::Behaviour&)> change)
{
    FakeSpeechAnalyzer::Behaviour behaviour;
    change(behaviour);
    return behaviour;
}

// The first two cases fail before finalize is called, the last two after. The closing lambda puts
// the case name into the test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedEnd,
    ::testing::Values(FailureCase { "NoEndTime", with([](auto& b) { b.noEndTime = true; }), false },
                      FailureCase { "AnalysisFails", with([](auto& b) { b.failAnalyze = true; }), false },
                      FailureCase { "FinalizeFails", with([](auto& b) { b.failFinalize = true; }), true },
                      FailureCase { "ResultsError", with([](auto& b) { b.failResultsAtEnd = true; }), true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptionTest, DestroyingARunningServiceEndsItsSession)
{
    auto service = makeService();
    await(service->start({ "en-US" }));
    feed(*service, 0, 0.1);
    const auto running = analyzer();
    service.reset();
    // Nothing is awaited after the reset, so the destructor itself must have cancelled the
    // analyzer by the time it returns.
    EXPECT_TRUE(running->cancelled());
}

}

TEST(SpeechTranscriptionErrorTest, AnUnavailableModelSaysWhereToPutItInEachLanguage)
{
    using Reason = SpeechModelUnavailable::Reason;
    for (const Reason reason : { Reason::network, Reason::damaged, Reason::notWritable, Reason::unreadable }) {
        // The assertions are the same for each reason, so a failure needs the reason's number to
        // be told apart.
        SCOPED_TRACE(static_cast<int>(reason));
        const SpeechTranscriptionError error = SpeechTranscriptionError::modelUnavailable(
            SpeechModelUnavailable(reason, "/home/u/.local/share/Orvane/models/m.bin", "https://example.org/m.bin", "why"));
        EXPECT_EQ(error.kind(), SpeechTranscriptionError::Kind::modelUnavailable);
        QSet<QString> distinct;
        for (const QString& text : { error.text().zh, error.text().en, error.text().ja }) {
            EXPECT_TRUE(text.contains("/home/u/.local/share/Orvane/models/m.bin")) << text.toStdString();
            EXPECT_TRUE(text.contains("https://example.org/m.bin")) << text.toStdString();
            EXPECT_TRUE(text.contains("why")) << text.toStdString();
            distinct << text;
        }
        // A set drops duplicates, so three entries mean that no language repeats another's text.
        EXPECT_EQ(distinct.size(), 3);
    }
}
