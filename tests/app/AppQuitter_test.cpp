#include "AppModelFixture.h"

#include "app/AppQuitter.h"
#include "fakes/FakeGate.h"

using namespace std::chrono_literals;
using testing_support::spinUntil;

// A close or a quit signal in any phase ends the app only once what was
// recorded has been saved the way the Stop button saves it.
class AppQuitterTest : public AppModelRecordingTest {
protected:
    int quits = 0;
    int exitCode = -1;
    int giveUps = 0;
    // The phase and the number of finished exports at the moment of the quit.
    std::optional<Kind> phaseAtQuit;
    qsizetype exportsAtQuit = -1;

    std::unique_ptr<AppQuitter> makeQuitter(std::chrono::milliseconds limit = AppQuitter::defaultLimit)
    {
        return std::make_unique<AppQuitter>(
            *model,
            [this](int code) {
                ++quits;
                exitCode = code;
                phaseAtQuit = model->phase().kind;
                exportsAtQuit = exporter->calls.size();
            },
            [this] { ++giveUps; }, limit);
    }
};

TEST_F(AppQuitterTest, EachPhaseSavesTheRecordingBeforeItQuits)
{
    struct Case {
        const char* name;
        // Brings the model to the phase of the request; returns the gate to open afterwards, if any.
        std::function<std::shared_ptr<FakeGate>()> reach;
        int stops;
    };
    const std::vector<Case> cases {
        { "idle", [] { return std::shared_ptr<FakeGate>(); }, 0 },
        { "recording",
          [this] {
              startAndWait();
              return std::shared_ptr<FakeGate>();
          },
          1 },
        { "preparing",
          [this] {
              auto gate = engine->hold("startRecording");
              model->toggleRecording();
              EXPECT_TRUE(spinUntil([&] { return gate->waiting() == 1; }));
              return gate;
          },
          1 },
        { "finishing",
          [this] {
              startAndWait();
              auto gate = engine->hold("stopRecording");
              model->toggleRecording();
              EXPECT_TRUE(spinUntil([&] { return gate->waiting() == 1; }));
              return gate;
          },
          1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quits = 0;
        exporter->calls.clear();
        const int stopsBefore = engine->count("stopRecording");
        const auto gate = c.reach();
        auto quitter = makeQuitter();
        quitter->request(AppQuitter::Reason::windowClosed);
        quitter->request(AppQuitter::Reason::windowClosed); // a second close while saving changes nothing
        if (gate) {
            settle();
            EXPECT_EQ(quits, 0) << "not before the saving";
            gate->open();
        }
        ASSERT_TRUE(spinUntil([&] { return quits > 0; }));
        settle();
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(exitCode, EXIT_SUCCESS);
        EXPECT_EQ(phaseAtQuit, Kind::idle);
        EXPECT_EQ(engine->count("stopRecording") - stopsBefore, c.stops);
        EXPECT_EQ(exportsAtQuit, c.stops) << "the stop's export came first";
        if (c.stops) {
            EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles() + FakeSubtitleExporter::filesFor(engine->output.video));
        }
        EXPECT_EQ(giveUps, 0);
    }
}

// The start waits on the desktop's dialog for up to minutes: a quit closes the
// dialog, whose start then fails as cancelled, and the app quits without a stop.
TEST_F(AppQuitterTest, AQuitWhileTheDesktopsDialogIsOpenClosesItAndQuits)
{
    for (const bool dialogFirst : { true, false }) {
        SCOPED_TRACE(dialogFirst ? "the dialog opened before the request" : "the dialog opened after it");
        quits = 0;
        engine->desktopDialogCloses = 0;
        const int stopsBefore = engine->count("stopRecording");
        auto gate = engine->hold("startRecording");
        model->toggleRecording();
        ASSERT_TRUE(spinUntil([&] { return gate->waiting() == 1; }));
        auto quitter = makeQuitter();
        if (!dialogFirst)
            quitter->request(AppQuitter::Reason::windowClosed);
        engine->emitDesktopDialog(true);
        ASSERT_TRUE(spinUntil([&] { return model->desktopDialogOpen(); }));
        if (dialogFirst)
            quitter->request(AppQuitter::Reason::windowClosed);
        settle();
        EXPECT_EQ(engine->desktopDialogCloses, 1);
        EXPECT_EQ(quits, 0) << "not before the start has ended";

        engine->emitDesktopDialog(false);
        gate->fail(fakeError(VKText { "已取消", "cancelled", "キャンセル" }));
        ASSERT_TRUE(spinUntil([&] { return quits > 0; }));
        EXPECT_EQ(exitCode, EXIT_SUCCESS);
        EXPECT_EQ(engine->count("stopRecording"), stopsBefore);
        EXPECT_EQ(engine->desktopDialogCloses, 1);
    }
}

TEST_F(AppQuitterTest, ASavingThatHangsPastTheLimitSavesTheTranscriptAndGivesUp)
{
    startAndWait();
    const TranscriptSegment spoken = segment("said before the close");
    const auto saving = engine->hold("stopRecording");
    // The recording's own save of the live transcript waits, so only the
    // give-up can have saved it.
    clock->sleepGate = std::make_shared<FakeGate>();
    transcriber->emitFinal(spoken);
    auto quitter = makeQuitter(50ms);
    quitter->request(AppQuitter::Reason::signal);
    ASSERT_TRUE(spinUntil([&] { return giveUps == 1; }));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(model->phase().is(Kind::finishing));
    ASSERT_FALSE(exporter->calls.isEmpty());
    EXPECT_EQ(exporter->calls.last().video, engine->output.video);
    ASSERT_EQ(exporter->calls.last().segments.size(), 1);
    EXPECT_EQ(exporter->calls.last().segments[0].id, spoken.id);
    clock->sleepGate->open();
    saving->open();
}

// A quit whose saving failed is never a quiet success: a signal's quit says
// why on stderr and fails; a close keeps the window and its banner, and only a
// later close (the user has seen it) or a signal ends the app.
TEST_F(AppQuitterTest, AFailedSaveIsReportedInsteadOfQuittingQuietly)
{
    const VKText cause { "沒有畫面", "no video frames", "映像なし" };
    const VKText banner { "存檔時發生錯誤：沒有畫面", "An error occurred while saving: no video frames", "保存中にエラーが発生しました：映像なし" };
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::vector<AppQuitter::Reason> requests;
        // What a later request brings, once the first ones have been answered; none for no later request.
        std::optional<AppQuitter::Reason> later;
        int exitCode;
    };
    using Reason = AppQuitter::Reason;
    const std::vector<Case> cases {
        { "signal, the engine's stop failed", fakeError(cause), { Reason::signal }, std::nullopt, EXIT_FAILURE },
        { "signal, the stop kept a folder", std::make_exception_ptr(RecordingStopFailure(fakeError(cause), engine->output)),
          { Reason::signal }, std::nullopt, EXIT_FAILURE },
        { "close, then a signal", fakeError(cause), { Reason::windowClosed, Reason::signal }, std::nullopt, EXIT_FAILURE },
        { "close, then a second close", fakeError(cause), { Reason::windowClosed }, Reason::windowClosed, EXIT_SUCCESS },
        { "close, then a signal later", fakeError(cause), { Reason::windowClosed }, Reason::signal, EXIT_SUCCESS },
    };
    model->setLanguage(VKLanguage::english);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quits = 0;
        exitCode = -1;
        engine->fail("stopRecording", c.failure);
        startAndWait();
        auto quitter = makeQuitter();
        testing::internal::CaptureStderr();
        for (const Reason reason : c.requests)
            quitter->request(reason);
        ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); }));
        settle();
        // The banner's own line; the log may write its lines there too.
        const QStringList printed = QString::fromStdString(testing::internal::GetCapturedStderr()).split(u'\n');
        EXPECT_EQ(model->errorMessage(), banner);
        if (c.later) {
            EXPECT_EQ(quits, 0) << "the window stays open with the banner";
            EXPECT_FALSE(quitter->hasQuit());
            EXPECT_FALSE(printed.contains(banner.en));
            quitter->request(*c.later);
            settle();
        } else {
            EXPECT_TRUE(printed.contains(banner.en)) << printed.join(u'\n').toStdString();
        }
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(giveUps, 0);
        engine->clearFailure("stopRecording");
    }
}

// The stop's minute for the last translations would outlast the quit's limit:
// a quit exports what is translated so far and ends in time.
TEST_F(AppQuitterTest, AQuitCutsTheWaitForTranslationsShortAndExportsWhatItHas)
{
    for (const bool stopAlreadyRunning : { false, true }) {
        SCOPED_TRACE(stopAlreadyRunning ? "requested while saving" : "requested while recording");
        quits = 0;
        translator->holdTranslations = true;
        startAndWait();
        transcriber->emitFinal(segment("slow sentence"));
        ASSERT_TRUE(spinUntil([&] { return translator->pending() == 1; }));
        settleLiveSaves();
        const auto before = clock->steady;
        const qsizetype exportsBefore = exporter->calls.size();
        auto quitter = makeQuitter();
        if (stopAlreadyRunning) {
            model->toggleRecording();
            ASSERT_TRUE(spinUntil([&] { return clock->steady - before >= 2s; }));
        }
        quitter->request(AppQuitter::Reason::signal);
        ASSERT_TRUE(spinUntil([&] { return quits == 1; }));
        EXPECT_EQ(exitCode, EXIT_SUCCESS);
        EXPECT_LT(clock->steady - before, AppQuitter::defaultLimit) << "the wait ended before the quit's limit";
        EXPECT_EQ(exportsAtQuit, exportsBefore + 1);
        EXPECT_EQ(exporter->calls.last().segments.size(), 1);
        EXPECT_FALSE(exporter->calls.last().segments[0].english);
        translator->complete(translator->translateCalls.size() - 1);
        settle();
    }
}
