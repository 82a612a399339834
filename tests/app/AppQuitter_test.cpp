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
    int giveUps = 0;
    // The phase and the number of finished exports at the moment of the quit.
    std::optional<Kind> phaseAtQuit;
    qsizetype exportsAtQuit = -1;

    std::unique_ptr<AppQuitter> makeQuitter(std::chrono::milliseconds limit = AppQuitter::defaultLimit)
    {
        return std::make_unique<AppQuitter>(
            *model,
            [this] {
                ++quits;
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
        quitter->request();
        quitter->request(); // a second close while saving changes nothing
        if (gate) {
            settle();
            EXPECT_EQ(quits, 0) << "not before the saving";
            gate->open();
        }
        ASSERT_TRUE(spinUntil([&] { return quits > 0; }));
        settle();
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(phaseAtQuit, Kind::idle);
        EXPECT_EQ(engine->count("stopRecording") - stopsBefore, c.stops);
        EXPECT_EQ(exportsAtQuit, c.stops) << "the stop's export came first";
        if (c.stops) {
            EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles() + FakeSubtitleExporter::filesFor(engine->output.video));
        }
        EXPECT_EQ(giveUps, 0);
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
    quitter->request();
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
