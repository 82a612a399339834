/*
 * Checks the engine's monitoring against fakes: which streams it opens, when it keeps or rebuilds
 * them, and what it reports when it stops or fails. A Monitoring object wires the fake capture,
 * permissions and writers into an engine, and each engine test drives it through start, stop or
 * startFailure. The tests then look at the streams the fake capture has recorded and at the level
 * reports gathered in Levels. Faults are set on the fakes before the start they should affect, or
 * raised on a stream that already runs.
 */
#include "engine/AudioPipeline.h"
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCaptureSystem.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/FakePermissionBroker.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/pulse/PulseConnection.h"
#include "support/SilentSoundServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Status = PermissionBroker::Status;
using MediaType = PermissionBroker::MediaType;

// Keeps the reports in order, because several tests depend on which one came last and on how many
// there were.
struct Levels {
    std::mutex mutex;
    std::vector<std::pair<ChannelLevel, ChannelLevel>> reports;

    void add(ChannelLevel mic, ChannelLevel system)
    {
        std::lock_guard lock(mutex);
        reports.emplace_back(mic, system);
    }
    // Returns a copy, so a test can walk through it without the lock while further reports are
    // added.
    std::vector<std::pair<ChannelLevel, ChannelLevel>> snapshot()
    {
        std::lock_guard lock(mutex);
        return reports;
    }
};

// The engine is declared last and so destroyed first, while the fakes it was built from still
// exist.
struct Monitoring {
    std::shared_ptr<FakeCaptureSystem> capture = std::make_shared<FakeCaptureSystem>();
    std::shared_ptr<FakePermissionBroker> permissions = std::make_shared<FakePermissionBroker>();
    std::shared_ptr<Levels> levels = std::make_shared<Levels>();
    FakeMovieWriters writers;
    std::unique_ptr<ScreenRecordingEngine> engine;

    // A broker of the desktop's own may stand in for the fake one.
    explicit Monitoring(std::shared_ptr<PermissionBroker> broker = nullptr)
    {
        // Two displays make the choice visible: with 5 listed before 6, a stream on 6 would show
        // that the wrong one was taken.
        capture->content.displays = { FakeCaptureSystem::makeDisplay(5, 1920, 1080),
                                      FakeCaptureSystem::makeDisplay(6, 1280, 1024, 1920) };
        // One entry carries this process's own id. It is the one the stream filter is expected to
        // exclude, while 4242 has to stay audible.
        capture->content.applications = { { 4242, QStringLiteral("Other") }, { getpid(), QStringLiteral("Orvane") } };
        EnginePlatform platform;
        platform.capture = capture;
        platform.permissions = broker ? broker : permissions;
        platform.movieWriters = writers.factory();
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
        // The lambda copies the shared pointer rather than capturing this, so the levels live as
        // long as the callback does.
        engine->setOnLevels([levels = levels](ChannelLevel mic, ChannelLevel system) { levels->add(mic, system); });
    }

    void start(std::optional<QString> microphone = std::nullopt)
    {
        testing_support::await(engine->startMonitoring(std::move(microphone)));
    }
    void stop() { testing_support::await(engine->stopMonitoring()); }

    // Hands back the error for the caller to inspect. A start that succeeds is recorded as a
    // failure, and notRecording is returned because something must be; no test here expects that
    // kind. An exception of another type passes through and fails the test.
    CaptureError startFailure(std::optional<QString> microphone = std::nullopt)
    {
        try {
            start(std::move(microphone));
        } catch (const CaptureError& error) {
            return error;
        }
        ADD_FAILURE() << "the start should fail";
        return CaptureError::notRecording();
    }
};

// Both channels of both sources have to equal a default ChannelLevel. One channel left standing is
// enough to make it false.
bool isZero(const std::pair<ChannelLevel, ChannelLevel>& report)
{
    return report.first == ChannelLevel {} && report.second == ChannelLevel {};
}

}

TEST(Monitoring, StartsOneAudioOnlyStreamOfTheFirstDisplayWithoutOurOwnAudio)
{
    Monitoring m;
    m.start();
    ASSERT_EQ(m.capture->streams().size(), 1u);
    const auto stream = m.capture->lastStream();
    EXPECT_TRUE(stream->isRunning());
    const StreamConfiguration& c = stream->configuration;
    // The picture is not wanted, only the sound, so the screen part is kept tiny and slow: 64 × 64
    // with at least 1/2 s between frames.
    EXPECT_EQ(c.width, 64);
    EXPECT_EQ(c.height, 64);
    EXPECT_EQ(c.minimumFrameInterval, (MediaTime { 1, 2 }));
    EXPECT_FALSE(c.showsCursor);
    EXPECT_EQ(c.queueDepth, 3);
    EXPECT_TRUE(c.capturesAudio);
    EXPECT_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.channelCount, 2);
    EXPECT_TRUE(c.excludesCurrentProcessAudio);
    EXPECT_FALSE(c.capturesMicrophone);
    EXPECT_FALSE(c.microphoneCaptureDeviceID);
    EXPECT_EQ(stream->filter.capturedDisplay()->displayID, 5u);
    EXPECT_EQ(stream->filter.excludedApplications(),
              (std::vector<ShareableApplication> { { getpid(), QStringLiteral("Orvane") } }));
    EXPECT_EQ(stream->outputTypes(), (std::vector<StreamOutputType> { StreamOutputType::screen, StreamOutputType::audio }));
    // Exactly one content query is expected for the start, with both flags set.
    EXPECT_EQ(m.capture->contentQueries(), (std::vector<std::pair<bool, bool>> { { true, true } }));

    // The same microphone (none) again keeps the stream.
    m.start();
    // Still one stream in the list, so the second start neither opened another nor replaced the
    // first.
    EXPECT_EQ(m.capture->streams().size(), 1u);
}

TEST(Monitoring, AMicrophoneAddsItsOutputAndItsCapture)
{
    Monitoring m;
    m.start(QStringLiteral("usb_mic"));
    const auto stream = m.capture->lastStream();
    EXPECT_TRUE(stream->configuration.capturesMicrophone);
    EXPECT_EQ(stream->configuration.microphoneCaptureDeviceID, QStringLiteral("usb_mic"));
    EXPECT_EQ(stream->outputTypes(), (std::vector<StreamOutputType> { StreamOutputType::screen, StreamOutputType::audio, StreamOutputType::microphone }));
    // Asking for the same device again must not restart the capture, just as with no microphone.
    m.start(QStringLiteral("usb_mic"));
    EXPECT_EQ(m.capture->streams().size(), 1u);
}

TEST(Monitoring, EveryStopEndsWithOneReportOfZeroLevels)
{
    Monitoring m;
    m.start();
    m.stop();
    const auto stream = m.capture->lastStream();
    EXPECT_EQ(stream->stopCount(), 1);
    EXPECT_TRUE(stream->destroyed());
    // The zero report is the last one: no tick runs after it.
    const auto reports = m.levels->snapshot();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(isZero(reports.back()));
    // Gives a leftover timer the chance to fire. An extra report in these 60 ms would change the
    // count compared below.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(m.levels->snapshot().size(), reports.size());

    // Stopping again with no pipeline reports nothing more.
    m.stop();
    // The count is compared rather than the last report, since a second zero report would look the
    // same as the first.
    EXPECT_EQ(m.levels->snapshot().size(), reports.size());
}

TEST(Monitoring, APipelineThatNeverStartedStillEndsWithZeroLevels)
{
    auto levels = std::make_shared<Levels>();
    auto pipeline = std::make_shared<AudioPipeline>(
        std::nullopt, [levels](ChannelLevel mic, ChannelLevel system) { levels->add(mic, system); }, nullptr);
    // No start came before, so the single report has to come from stop itself and not from a level
    // tick.
    pipeline->stop();
    const auto reports = levels->snapshot();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(isZero(reports[0]));
}

TEST(Monitoring, ChangingTheMicrophoneStopsTheOldPipelineBeforeTheChecks)
{
    Monitoring m;
    m.start();
    const auto first = m.capture->lastStream();
    // The permission is taken away only now, after the first start, so the failure belongs to the
    // change of microphone.
    m.permissions->set(MediaType::audio, Status::denied);
    EXPECT_EQ(m.startFailure(QStringLiteral("usb_mic")).kind(), CaptureError::Kind::microphonePermission);
    // The old stream is gone although the new start was refused. This shows that the stop comes
    // before the permission check: the other order would have left the stream running.
    EXPECT_EQ(first->stopCount(), 1);
    EXPECT_TRUE(first->destroyed());
    EXPECT_EQ(m.capture->streams().size(), 1u);
    ASSERT_FALSE(m.levels->snapshot().empty());
    EXPECT_TRUE(isZero(m.levels->snapshot().back()));

    // No pipeline remains: a start without microphone builds a new one.
    m.start();
    // Two streams in total: the one stopped above and the new one. The refused start in between
    // created none.
    EXPECT_EQ(m.capture->streams().size(), 2u);
}

TEST(Monitoring, MicrophonePermissionIsAskedOnlyWhenNeverAsked)
{
    // Here grants is the answer a prompt would give, and starts is the expected outcome.
    struct Case {
        Status status;
        bool grants;
        bool starts;
        int prompts;
    };
    // Where no prompt is expected, grants is set against the outcome. An authorized status with
    // grants false must still start, and a denied one with grants true must still fail, so a
    // needless prompt would show up in the result as well as in the count.
    const Case cases[] = {
        { Status::authorized, false, true, 0 },
        { Status::notDetermined, true, true, 1 },
        { Status::notDetermined, false, false, 1 },
        { Status::denied, true, false, 0 },
        { Status::restricted, true, false, 0 },
    };
    for (const Case& c : cases) {
        Monitoring m;
        m.permissions->set(MediaType::audio, c.status, c.grants);
        if (c.starts) {
            m.start(QStringLiteral("usb_mic"));
            EXPECT_EQ(m.capture->streams().size(), 1u);
        } else {
            EXPECT_EQ(m.startFailure(QStringLiteral("usb_mic")).kind(), CaptureError::Kind::microphonePermission);
            // The refusal comes before a stream is made, so there is nothing to tear down.
            EXPECT_TRUE(m.capture->streams().empty());
        }
        EXPECT_EQ(m.permissions->prompts(MediaType::audio), c.prompts);
    }
    // Without a microphone the microphone permission is not consulted.
    Monitoring m;
    m.permissions->set(MediaType::audio, Status::denied);
    m.start();
    EXPECT_EQ(m.capture->streams().size(), 1u);
}

// Each block uses a fresh Monitoring so that no fault leaks into the next one. Together they fail
// the start at successive points: screen access, the choice of display, the start of the stream
// and the adding of its outputs.
TEST(Monitoring, FailuresLeaveNoPipeline)
{
    {
        Monitoring m;
        m.permissions->screenAccess = false;
        EXPECT_EQ(m.startFailure().kind(), CaptureError::Kind::screenPermission);
        EXPECT_EQ(m.permissions->screenRequests, 1);
        EXPECT_TRUE(m.capture->streams().empty());
    }
    {
        Monitoring m;
        m.capture->content.displays.clear();
        EXPECT_EQ(m.startFailure().kind(), CaptureError::Kind::noDisplay);
    }
    {
        Monitoring m;
        // In the capture domain the declined code means the user refused, so the error becomes one
        // of screen permission.
        m.capture->startError = std::make_exception_ptr(
            PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined, QStringLiteral("declined")));
        EXPECT_EQ(m.startFailure().kind(), CaptureError::Kind::screenPermission);
        // The same number in another domain is not a refusal. Only domain and code together
        // decide, and here the result is streamFailed with the message passed on as detail.
        m.capture->startError = std::make_exception_ptr(
            PlatformError(QStringLiteral("PulseAudio"), CaptureStreamErrors::userDeclined, QStringLiteral("Connection refused")));
        const CaptureError failed = m.startFailure();
        EXPECT_EQ(failed.kind(), CaptureError::Kind::streamFailed);
        EXPECT_EQ(failed.payload(), CaptureError::detail(QStringLiteral("Connection refused")));
        m.capture->startError = nullptr;
        m.start();
        // Both failed starts got as far as creating a stream, so the successful one is the third.
        // It also shows that no half-built pipeline was kept and reused.
        EXPECT_EQ(m.capture->streams().size(), 3u);
    }
    {
        Monitoring m;
        m.capture->addOutputError = std::make_exception_ptr(
            PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::failed, QStringLiteral("no outputs")));
        EXPECT_EQ(m.startFailure().kind(), CaptureError::Kind::streamFailed);
        // The outputs are added before the stream starts, so this failure leaves a stream that was
        // created and destroyed but not started.
        EXPECT_EQ(m.capture->lastStream()->startCount(), 0);
        EXPECT_TRUE(m.capture->lastStream()->destroyed());
    }
}

TEST(Monitoring, ASoundServerThatNeverAnswersFailsTheStartAndTheNextOperationRuns)
{
    SilentSoundServer silent;
    // The timeout of 300 ms is what ends the wait, since the server accepts connections without
    // answering.
    auto pulse = std::make_shared<PulseConnection>(silent.server(), std::chrono::milliseconds(300));
    Monitoring m(std::make_shared<LinuxPermissionBroker>(pulse));
    EXPECT_EQ(m.startFailure(QStringLiteral("orvane_mic")).kind(), CaptureError::Kind::microphonePermission);
    EXPECT_GE(silent.accepted(), 1);
    // Runs on the same engine after the timeout. If the failed start still held up the engine's
    // operations, this await would not complete. No microphone is asked for, so the silent server
    // is not needed.
    m.start();
    EXPECT_TRUE(m.capture->lastStream()->isRunning());
}

TEST(Monitoring, AStreamThatStoppedByItselfIsRebuiltAtTheNextStart)
{
    Monitoring m;
    m.start();
    const auto first = m.capture->lastStream();
    // The stream dies without the engine having asked for it, so the same microphone setting no
    // longer means that the pipeline can be kept.
    first->stopByItself(PlatformError(QStringLiteral("PulseAudio"), 1, QStringLiteral("Connection terminated")));
    m.start();
    ASSERT_EQ(m.capture->streams().size(), 2u);
    EXPECT_TRUE(m.capture->lastStream()->isRunning());
    // Either the start built a new pipeline, or (on a slow machine) the lost
    // audio had already been captured again by a stream of its own.
    if (!first->destroyed())
        EXPECT_EQ(m.capture->lastStream()->outputTypes(), std::vector<StreamOutputType> { StreamOutputType::audio });
    else
        EXPECT_EQ(m.capture->lastStream()->outputTypes(),
                  (std::vector<StreamOutputType> { StreamOutputType::screen, StreamOutputType::audio }));
}

TEST(Monitoring, OnlyTheAudioPartsOfTheStreamCountAsStopped)
{
    Monitoring m;
    m.start(QStringLiteral("usb_mic"));
    const auto first = m.capture->lastStream();
    // The tiny screen part failing (a resolution change) leaves working audio alone.
    first->partStopsByItself(StreamOutputType::screen, PlatformError(QStringLiteral("X11"), 1, QStringLiteral("resized")));
    m.start(QStringLiteral("usb_mic"));
    // The count shows that the second start accepted the stream as it was, despite the failed
    // screen part.
    EXPECT_EQ(m.capture->streams().size(), 1u);
    EXPECT_TRUE(first->isRunning());
}

TEST(Monitoring, LostAudioIsCapturedAgainByAStreamOfItsOwn)
{
    Monitoring m;
    m.start(QStringLiteral("usb_mic"));
    const auto first = m.capture->lastStream();
    // The first try fails (the server is not back yet), a later one succeeds.
    m.capture->startError = std::make_exception_ptr(PlatformError(QStringLiteral("PulseAudio"), 6, QStringLiteral("Connection refused")));
    // Only the microphone part ends here. The stream that carries the system audio is still
    // running and must not be replaced.
    first->partStopsByItself(StreamOutputType::microphone, PlatformError(QStringLiteral("PulseAudio"), 1, QStringLiteral("gone")));
    // A second stream in the list means that one attempt has been made. The fault is lifted only
    // after that, so at least the first attempt meets it.
    ASSERT_TRUE(testing_support::spinUntil([&] { return m.capture->streams().size() >= 2; }));
    m.capture->startError = nullptr;
    ASSERT_TRUE(testing_support::spinUntil([&] { return m.capture->lastStream()->isRunning(); }));
    const auto again = m.capture->lastStream();
    EXPECT_EQ(again->outputTypes(), std::vector<StreamOutputType> { StreamOutputType::microphone });
    EXPECT_TRUE(again->configuration.capturesMicrophone);
    EXPECT_FALSE(again->configuration.capturesAudio);
    EXPECT_EQ(again->configuration.microphoneCaptureDeviceID, QStringLiteral("usb_mic"));
    // The system audio went on in the first stream, and the pipeline is whole again.
    EXPECT_TRUE(first->isRunning());
    // The number of attempts depends on timing, so the count is read here instead of being fixed
    // at three.
    const size_t streams = m.capture->streams().size();
    m.start(QStringLiteral("usb_mic"));
    EXPECT_EQ(m.capture->streams().size(), streams);
    // One stop has to take down both streams, the original and the one that replaced the lost
    // part.
    m.stop();
    EXPECT_TRUE(first->destroyed());
    EXPECT_TRUE(again->destroyed());
}

TEST(Monitoring, ScreenFramesNeverReachTheMixer)
{
    Monitoring m;
    m.start(QStringLiteral("usb_mic"));
    const auto stream = m.capture->lastStream();
    auto frame = std::make_shared<ScreenSample>();
    frame->status = FrameStatus::complete;
    frame->pixelBuffer = std::make_shared<PixelBuffer>(64, 64);
    frame->presentationTime = HostClock().now();
    // Sent ahead of the audio, so if the mixer took the frame in, the levels checked below could
    // show it.
    stream->deliverScreen(frame);
    const MediaTime now = HostClock().now();
    // Different values for the two sources, 0.5 and 0.25, so that swapped meters would fail the
    // checks. 4800 frames are 0.1 s at 48000 Hz.
    stream->deliverAudio(makeFloatAudioSample(4800, 2, 0.5f, now), StreamOutputType::audio);
    stream->deliverAudio(makeFloatAudioSample(4800, 1, 0.25f, now), StreamOutputType::microphone);
    // Both levels must be up within one report, which shows that the two sources are metered side
    // by side.
    ASSERT_TRUE(testing_support::spinUntil([&] {
        for (const auto& [mic, system] : m.levels->snapshot())
            if (mic.left > 0.2f && system.left > 0.4f)
                return true;
        return false;
    }));
    // The bounds are the exact sample values, so anything mixed in on top of a source would push
    // its level over them in some report.
    for (const auto& [mic, system] : m.levels->snapshot()) {
        EXPECT_LE(mic.left, 0.25f);
        EXPECT_LE(system.left, 0.5f);
    }
}

TEST(Monitoring, DuringARecordingMonitoringChangesLeaveTheRecordingsAudioAlone)
{
    Monitoring m;
    QTemporaryDir folder;
    m.start();
    const auto audio = m.capture->lastStream();
    RecordingConfig config;
    // Display 5 is the first one of the fake content, 1920 × 1080, which is also the size of the
    // frame delivered further down.
    config.target = { QStringLiteral("display-5"), CaptureTarget::Kind::display, 5, {} };
    config.outputDirectory = folder.path();
    config.baseName = QStringLiteral("Recording");
    testing_support::await(m.engine->startRecording(config));
    // Counted after the recording has opened its own streams, so that only later changes of
    // monitoring can alter it.
    const size_t streams = m.capture->streams().size();

    m.stop();
    // Neither the stop nor the new microphone may touch the pipeline while the recording takes its
    // sound from it.
    m.start(QStringLiteral("usb_mic"));
    EXPECT_TRUE(audio->isRunning());
    EXPECT_EQ(m.capture->streams().size(), streams);

    // The recording ends without monitoring requested: its pipeline goes too.
    m.stop();
    auto frame = std::make_shared<ScreenSample>();
    frame->status = FrameStatus::complete;
    frame->pixelBuffer = PixelBuffer::create(PixelFormat::nv12VideoRange, 1920, 1080);
    frame->presentationTime = HostClock().now();
    m.capture->lastStream()->deliverScreen(frame);
    // The writer is made by the engine, so the list is checked for being empty before its first
    // entry is used. Waiting for the appended frame means the stop finds a movie with content.
    ASSERT_TRUE(testing_support::spinUntil([&] {
        const auto made = m.writers.all();
        return !made.empty() && made.front()->appendedFrameCount() == 1;
    }));
    testing_support::await(m.engine->stopRecording());
    // The audio stream outlived the monitoring stop above and ends only here, with the recording
    // that still needed it.
    EXPECT_FALSE(audio->isRunning());
    EXPECT_TRUE(audio->destroyed());
}
