/*
 * Plays real tones into a running sound server and checks what comes back out of the engine, as
 * level reports in the monitoring tests and as mixed samples in the last one. The engine's level
 * callback feeds a mutex-guarded LevelPeaks, which the test thread polls while a TonePlayer is
 * alive. The last test leaves the engine out and drives an AudioPipeline directly, attaching a
 * RecordingSession to its mixer on the pipeline's own queue. The tests need devices with the
 * orvane names used below, except the restart test, which brings its own server.
 */
#include "engine/AudioMixer.h"
#include "engine/AudioPipeline.h"
#include "engine/Hop.h"
#include "engine/RecordingSession.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeMovieWriter.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "support/OwnSoundServer.h"
#include "support/TestSupport.h"
#include "support/TonePlayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

// The largest levels reported since the last reset.
struct LevelPeaks {
    std::mutex mutex;
    float mic = 0;
    float system = 0;
    int reports = 0;

    // Left and right fold into one number per source, so a tone on a single side counts as much as
    // one on both.
    void add(ChannelLevel m, ChannelLevel s)
    {
        std::lock_guard lock(mutex);
        mic = std::max({ mic, m.left, m.right });
        system = std::max({ system, s.left, s.right });
        ++reports;
    }
    // The three values are copied under one lock, so they belong to the same moment even while
    // reports keep coming.
    std::tuple<float, float, int> read()
    {
        std::lock_guard lock(mutex);
        return { mic, system, reports };
    }
    void reset()
    {
        std::lock_guard lock(mutex);
        mic = system = 0;
        reports = 0;
    }
};

// The callback holds its own reference to the peaks, so a report that arrives after the test has
// dropped its pointer still has somewhere to go.
std::unique_ptr<ScreenRecordingEngine> makeEngine(std::shared_ptr<LevelPeaks> peaks, std::string server = {})
{
    auto capture = std::make_shared<LinuxCaptureSystem>(std::move(server));
    EnginePlatform platform;
    // Permissions and capture share one sound server connection, so a server name given here
    // applies to both.
    platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
    platform.capture = capture;
    auto engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
    engine->setOnLevels([peaks](ChannelLevel mic, ChannelLevel system) { peaks->add(mic, system); });
    return engine;
}

// Polls the running maximum rather than the current level, so a short peak between two polls is
// not missed.
bool systemLevelAbove(LevelPeaks& peaks, float level)
{
    return testing_support::spinUntil([&] { return std::get<1>(peaks.read()) > level; }, 5s);
}
}

TEST(MonitoringWithTheSoundServer, AToneOnTheDefaultOutputMovesTheSystemMeterOnly)
{
    auto peaks = std::make_shared<LevelPeaks>();
    auto engine = makeEngine(peaks);
    testing_support::await(engine->startMonitoring(std::nullopt));
    {
        TonePlayer tone("orvane_speakers", 440, 0.8, 0.5f);
        EXPECT_TRUE(systemLevelAbove(*peaks, 0.3f));
    }
    const auto [mic, system, reports] = peaks->read();
    // The tone is played at 0.5. The margin of 0.05 allows for small overshoot but not for the
    // tone being counted twice.
    EXPECT_LE(system, 0.55f);
    EXPECT_EQ(mic, 0.0f);
    EXPECT_GT(reports, 5);
    testing_support::await(engine->stopMonitoring());
}

TEST(MonitoringWithTheSoundServer, TheChosenMicrophoneMovesTheMicrophoneMeter)
{
    auto peaks = std::make_shared<LevelPeaks>();
    auto engine = makeEngine(peaks);
    const auto microphones = testing_support::await(engine->availableMicrophones());
    ASSERT_TRUE(std::any_of(microphones.begin(), microphones.end(),
                            [](const MicrophoneDevice& m) { return m.id == QStringLiteral("orvane_mic"); }));
    testing_support::await(engine->startMonitoring(QStringLiteral("orvane_mic")));
    {
        TonePlayer tone("orvane_mic_feed", 1000, 0.8, 0.4f);
        EXPECT_TRUE(testing_support::spinUntil([&] { return std::get<0>(peaks->read()) > 0.25f; }, 5s));
    }
    testing_support::await(engine->stopMonitoring());
    // The meters fall to zero at the stop.
    peaks->reset();
    // The count was cleared after the awaited stop, so a report delivered while the events drain
    // would make it nonzero.
    testing_support::drainEvents();
    EXPECT_EQ(std::get<2>(peaks->read()), 0);
}

TEST(MonitoringWithTheSoundServer, ARestartedSoundServerIsPickedUpAtTheNextMonitoringStart)
{
    OwnSoundServer server;
    auto peaks = std::make_shared<LevelPeaks>();
    auto engine = makeEngine(peaks, server.server().toStdString());
    testing_support::await(engine->startMonitoring(std::nullopt));
    {
        TonePlayer tone("own_speakers", 440, 0.6, 0.5f, server.server().toStdString());
        EXPECT_TRUE(systemLevelAbove(*peaks, 0.3f));
    }

    // Monitoring is not stopped first: the engine still holds its stream when the server goes away
    // beneath it.
    server.stop();
    server.start();
    peaks->reset();
    // The same microphone as before, yet the dead stream is not kept.
    testing_support::await(engine->startMonitoring(std::nullopt));
    {
        TonePlayer tone("own_speakers", 440, 0.6, 0.5f, server.server().toStdString());
        EXPECT_TRUE(systemLevelAbove(*peaks, 0.3f));
    }
    testing_support::await(engine->stopMonitoring());
}

TEST(MonitoringWithTheSoundServer, AttachedRecordingGetsTheToneInTheMixWithItsFrequency)
{
    // Filled by the pipeline's mix callback and read by the test, hence the mutex.
    struct Mix {
        std::mutex mutex;
        std::vector<float> left;
        std::vector<double> times;
    };
    auto mix = std::make_shared<Mix>();
    auto pipeline = std::make_shared<AudioPipeline>(
        std::nullopt, nullptr, [mix](AudioBufferPtr buffer, double time) {
            std::lock_guard lock(mix->mutex);
            mix->times.push_back(time);
            mix->left.insert(mix->left.end(), buffer->channel(0), buffer->channel(0) + buffer->frameCount());
        });
    LinuxCaptureSystem capture;
    const ShareableContent content = capture.shareableContent(true, true);
    ASSERT_FALSE(content.displays.empty());
    pipeline->start(capture, content.displays.front(), {});

    QTemporaryDir folder;
    auto writer = std::make_shared<FakeMovieWriter>(folder.filePath(QStringLiteral("movie.mov")));
    auto session = std::make_shared<RecordingSession>(folder.path(), folder.filePath(QStringLiteral("movie.mov")),
                                                      std::nullopt, folder.filePath(QStringLiteral("system.wav")), 64,
                                                      64, pipeline->clock(), FakeMovieWriter::factoryFor(writer));
    // The mixer is touched on the pipeline's queue. The position is stored before the attach, so
    // the session has its time zero before the mixer knows of it.
    hop(pipeline->queue(), [&] {
        // Time zero is now, as a first screen frame would fix it.
        session->t0Pos.store(pipeline->mixer().currentPosition());
        pipeline->mixer().attach(session);
    });
    {
        TonePlayer tone("orvane_speakers", 440, 1.0, 0.5f);
    }
    // Leaves time for sound still on its way through the server to reach the mix before the
    // session is detached.
    std::this_thread::sleep_for(300ms);
    hop(pipeline->queue(), [&] { pipeline->mixer().detach(); });
    pipeline->stop();

    std::lock_guard lock(mix->mutex);
    ASSERT_FALSE(mix->times.empty());
    EXPECT_GE(mix->times.front(), 0.0);
    for (size_t i = 1; i < mix->times.size(); ++i)
        EXPECT_GT(mix->times[i], mix->times[i - 1]);
    // Median distance between rising zero crossings of the loud part.
    std::vector<double> periods;
    double lastRise = -1;
    for (size_t i = 1; i < mix->left.size(); ++i) {
        // The step must exceed 0.01 to leave out noise near silence. A 440 Hz sine of amplitude
        // 0.5 climbs about 0.029 per sample at its zero crossing, so it passes.
        if (mix->left[i - 1] < 0 && mix->left[i] >= 0 && std::abs(mix->left[i] - mix->left[i - 1]) > 0.01f) {
            // Interpolates between the two samples. With -0.01 at index 100 and 0.03 at 101 the
            // rise is at 100 + 0.01 / 0.04 = 100.25.
            const double rise = double(i - 1) + mix->left[i - 1] / (mix->left[i - 1] - mix->left[i]);
            // A period of 440 Hz is about 109 samples. A distance of 480 or more is a gap in the
            // sound and would not be a period.
            if (lastRise >= 0 && rise - lastRise < 480)
                periods.push_back(rise - lastRise);
            lastRise = rise;
        }
    }
    ASSERT_GT(periods.size(), 100u);
    // Only the middle element has to be in its sorted place. The median keeps a few broken periods
    // from shifting the result as a mean would.
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    EXPECT_NEAR(48000.0 / periods[periods.size() / 2], 440, 10);
    float peak = 0;
    for (float v : mix->left)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.3f);
}
