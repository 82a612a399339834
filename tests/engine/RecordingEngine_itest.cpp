/*
 * Three tests run whole recordings and judge them by the files left on disk and by the errors a
 * start throws. The fixture opens a window on the X display, scripts one camera and builds engines
 * on those. Its config is made from the targets and cameras the engine itself reports, so the
 * engine must exist first. While a recording runs, playPattern changes the window and pushes
 * camera pictures, and TonePlayer feeds sound. After that the movies and WAV files are read back,
 * and their lengths, tones and frame counts are compared with what was played.
 */
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakePermissionBroker.h"
#include "fakes/ScriptedV4L2Io.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "platform/v4l2/V4L2CameraSystem.h"
#include "support/MovieFileReader.h"
#include "support/TestSupport.h"
#include "support/TonePlayer.h"
#include "support/WavReader.h"
#include "support/X11TestWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>

// The whole road of a recording through the engine on the real platform: the
// test's X display, its sound server, the FFmpeg movie writer and a scripted
// V4L2 camera.

namespace {
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::readWav;
using testing_support::WavContents;

// Neither tone is a multiple of the other, so a harmonic of the system tone (880, 1320) cannot
// pass for the microphone's 1000 Hz when one file is searched for the other's sound.
constexpr double systemTone = 440;
constexpr double microphoneTone = 1000;

// The frequency from the median distance between rising zero crossings of the
// loud parts, so that dropouts of a loaded machine do not skew it.
double medianFrequency(const std::vector<float>& samples)
{
    std::vector<double> periods;
    double lastRise = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        // The step must exceed 0.01, which skips crossings in near silence. A 440 Hz sine of
        // amplitude 0.5 climbs about 0.029 per sample at its crossing and so counts.
        if (samples[i - 1] < 0 && samples[i] >= 0 && samples[i] - samples[i - 1] > 0.01f) {
            // The crossing is placed between the two samples by linear interpolation: with -0.01
            // followed by 0.03 it lies at i - 1 + 0.25. Whole sample positions would be too coarse
            // for the tolerances the tests use.
            const double rise = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            // Crossings 480 samples or more apart (10 ms, below 100 Hz) have a gap between them
            // and are not a period. lastRise still moves on, so measuring resumes right after the
            // gap.
            if (lastRise >= 0 && rise - lastRise < 480)
                periods.push_back(rise - lastRise);
            lastRise = rise;
        }
    }
    // Too few periods give 0, which fails a caller's EXPECT_NEAR instead of reporting a frequency
    // from a scrap of sound. At 440 Hz, 100 periods are roughly 0.23 s.
    if (periods.size() < 100)
        return 0;
    // Only the middle element has to be in its sorted place, so a partial ordering is enough. A
    // median period of 109.09 samples then gives 440 Hz.
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return 48000.0 / periods[periods.size() / 2];
}

// The power of one frequency over all samples (Goertzel).
double powerAt(const std::vector<float>& samples, double frequency)
{
    // The sample rate is fixed at 48000 here and in medianFrequency, so the rate checks on the WAV
    // files must hold for the tone checks to mean anything.
    const double k = 2 * std::cos(2 * M_PI * frequency / 48000);
    double s1 = 0;
    double s2 = 0;
    for (float sample : samples) {
        const double s = sample + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The result is not divided by the sample count. It can only be compared with another
    // frequency's power over the same samples, which is how the tests use it.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The pushed camera pictures carry this time. It is read from CLOCK_MONOTONIC and cut down to
// whole microseconds, so 1500999 ns becomes 1500.
timeval monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return { now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000) };
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// YUYV takes two bytes per pixel, so a 320 by 240 picture is 153600 bytes. Luma sits on the even
// bytes and chroma on the odd ones; chroma at 128 is neutral, which makes the picture a plain
// grey.
std::vector<uint8_t> yuyvPicture(int width, int height, uint8_t luma)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 2));
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = luma;
        bytes[i + 1] = 128;
    }
    return bytes;
}

// What the engine hands on of the mix: contiguous from time zero, or not.
struct MixedAudio {
    // Taken by add and by the test that reads the results, so that the frame count and both
    // verdicts are seen in one consistent state.
    std::mutex mutex;
    int64_t frames = 0;
    // Negative means that no buffer has arrived yet.
    double firstTime = -1;
    bool contiguous = true;

    void add(const AudioBuffer& buffer, double time)
    {
        std::lock_guard lock(mutex);
        // The first buffer only sets firstTime, which the test compares with 0 itself. Each later
        // one must start where the frames so far end: after 480 frames the next time has to be
        // 0.01 s. Rounding to whole frames absorbs the error of the floating point time.
        if (firstTime < 0)
            firstTime = time;
        else if (std::llround(time * 48000) != frames)
            contiguous = false;
        frames += buffer.frameCount();
    }
};

// The writer factory given to the engine captures this fixture, so an engine must not outlive it.
// The tests keep theirs in a local variable, which is destroyed before the fixture's members.
class RecordingEndToEnd : public ::testing::Test {
protected:
    RecordingEndToEnd()
    {
        camera = io->addCamera("/dev/video4", 4, "usb-Orvane_Desk_Cam-video-index0", "pci-0000:00:14.0-usb-0:2:1.0");
        // The slash and the colon cannot stay in the file name. Each becomes a space and the space
        // after the colon is kept, hence the two spaces in the expected "cam1 Desk Cam  1.mov".
        camera->card = "Desk/Cam: 1";
        // The one size offered has to match the 320 by 240 pictures that playPattern pushes.
        camera->formats = { { V4L2_PIX_FMT_YUYV, { { 320, 240, { { 1, 30 } }, std::nullopt } }, std::nullopt } };
        pattern = windows.open({ .title = QStringLiteral("Moving pattern"), .x = 0, .y = 0, .width = 640, .height = 360 });
    }

    std::unique_ptr<ScreenRecordingEngine> makeEngine(std::shared_ptr<PermissionBroker> permissions = nullptr)
    {
        auto capture = std::make_shared<LinuxCaptureSystem>();
        EnginePlatform platform;
        // Without a broker from the caller the real one is built on the capture system's own
        // pulse(), which is why the capture system is created first.
        platform.permissions = permissions ? std::move(permissions) : std::make_shared<LinuxPermissionBroker>(capture->pulse());
        platform.capture = capture;
        platform.cameras = std::make_shared<V4L2CameraSystem>(io);
        // The flag is looked at on each call and not when the engine is built, so a test can make
        // one start fail and let the next succeed on the same engine.
        platform.movieWriters = [this, writers = FFmpegMovieWriter::factory()](const QString& path) {
            if (refuseWriters)
                throw MovieWriterError("The disk refused the file");
            return writers(path);
        };
        auto engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
        // The callback holds its own shared pointer to the MixedAudio and does not reach it
        // through the fixture.
        engine->setOnMixedAudio([mixed = mixed](AudioBufferPtr buffer, double time) { mixed->add(*buffer, time); });
        return engine;
    }

    RecordingConfig config(ScreenRecordingEngine& engine)
    {
        const QList<CaptureTarget> targets = await(engine.availableTargets());
        const auto display = std::find_if(targets.begin(), targets.end(),
                                          [](const CaptureTarget& t) { return t.kind == CaptureTarget::Kind::display; });
        // ASSERT needs a function returning void, so a missing display or camera is only noted
        // here. The checks further down then keep end() and front() of an empty list from being
        // used.
        EXPECT_NE(display, targets.end());
        const QList<CameraDevice> cameras = await(engine.availableCameras());
        EXPECT_EQ(cameras.size(), 1);
        RecordingConfig c;
        if (display != targets.end())
            c.target = *display;
        c.microphoneID = QStringLiteral("orvane_mic");
        c.outputDirectory = dir.filePath(QStringLiteral("Recordings"));
        c.baseName = QStringLiteral("Recording 2025-03-01 14.05.09");
        if (!cameras.isEmpty())
            c.cameras = { { 1, cameras.front().id, QStringLiteral("Desk camera"), false, false } };
        return c;
    }

    // The display and the camera change for a while, at about 30 pictures a
    // second; returns how often the display changed.
    int playPattern(std::chrono::milliseconds length)
    {
        const auto until = std::chrono::steady_clock::now() + length;
        int changes = 0;
        for (; std::chrono::steady_clock::now() < until; ++changes) {
            // The colour flips with the parity of the counter, so each fill differs from the one
            // before and really changes the display.
            windows.fill(pattern, changes % 2 ? 0x2060ff : 0xff6020);
            // The luma walks from 16 to 215 and starts again, so neighbouring camera pictures
            // differ too.
            camera->pushFrame(yuyvPicture(320, 240, static_cast<uint8_t>(16 + changes % 200)), monotonicNow());
            std::this_thread::sleep_for(33ms);
        }
        return changes;
    }

    // What the output folder holds, readable in a failure message.
    std::string outputEntries() const
    {
        // A folder that does not exist lists as empty, so an empty string means that no recording
        // folder is left, whether or not "Recordings" itself is there. Hidden entries are not
        // listed.
        return QDir(dir.filePath(QStringLiteral("Recordings")))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
            .join(QStringLiteral(" | "))
            .toStdString();
    }

    QTemporaryDir dir;
    X11TestWindows windows;
    xcb_window_t pattern = 0;
    std::shared_ptr<ScriptedV4L2Io> io = std::make_shared<ScriptedV4L2Io>();
    std::shared_ptr<ScriptedV4L2Camera> camera;
    std::atomic<bool> refuseWriters = false;
    std::shared_ptr<MixedAudio> mixed = std::make_shared<MixedAudio>();
};

// Returns the kind of error a start fails with; an exception of another type passes through and
// fails the test. A start that succeeds is reported and stopped again, and gives notRecording,
// which none of the callers expects.
CaptureError::Kind startFailure(ScreenRecordingEngine& engine, const RecordingConfig& config)
{
    try {
        await(engine.startRecording(config));
    } catch (const CaptureError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the start succeeded";
    // Leave the engine as the next case expects it.
    try {
        await(engine.stopRecording());
    } catch (const CaptureError&) {
    }
    return CaptureError::Kind::notRecording;
}
}

TEST_F(RecordingEndToEnd, RecordsTheDisplayBothSoundsAndACameraOnOneTimeLine)
{
    auto engine = makeEngine();
    const RecordingConfig c = config(*engine);
    // Monitoring the same microphone begins before the recording and ends after it, so the engine
    // has to take the recording up and put it down with monitoring running.
    await(engine->startMonitoring(c.microphoneID));

    RecordingOutput output;
    int changes = 0;
    std::chrono::steady_clock::time_point startCalled, startReturned, stopCalled, stopReturned;
    {
        // The tones are given 4 s. The 0.3 s head start and the 2.5 s of pattern leave about 1.2 s
        // for the start and the stop.
        TonePlayer system("orvane_speakers", systemTone, 4.0, 0.5f);
        TonePlayer microphone("orvane_mic_feed", microphoneTone, 4.0, 0.4f);
        std::this_thread::sleep_for(300ms);
        // The four clock readings bracket the recording from outside and inside, since the test
        // cannot see the exact moments of time zero and of the stop position.
        startCalled = std::chrono::steady_clock::now();
        await(engine->startRecording(c));
        startReturned = std::chrono::steady_clock::now();
        changes = playPattern(2500ms);
        stopCalled = std::chrono::steady_clock::now();
        output = await(engine->stopRecording());
        stopReturned = std::chrono::steady_clock::now();
    }
    await(engine->stopMonitoring());

    const QString folder = dir.filePath(QStringLiteral("Recordings/Recording 2025-03-01 14.05.09"));
    const QString name = QStringLiteral("Recording 2025-03-01 14.05.09");
    EXPECT_EQ(output.folder.toStdString(), folder.toStdString());
    EXPECT_EQ(output.video.toStdString(), (folder + "/" + name + ".mov").toStdString());
    // A missing microphone file turns into an empty path here and fails the comparison, where
    // reading an empty optional would be undefined.
    EXPECT_EQ(output.microphone.value_or(QString()).toStdString(), (folder + "/" + name + " mic.wav").toStdString());
    EXPECT_EQ(output.system.toStdString(), (folder + "/" + name + " system.wav").toStdString());
    // The file takes the camera's own name, cleaned, not the selection's.
    EXPECT_EQ(output.cameras.join(QStringLiteral(" | ")).toStdString(),
              (folder + "/" + name + " cam1 Desk Cam  1.mov").toStdString());
    EXPECT_FALSE(output.cameraWarning) << output.cameraWarning->en.toStdString();
    // The screen movie, the two WAV files and the camera movie. Names that start with a dot are
    // not counted.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);

    // Both WAV files hold exactly the frames from time zero to the stop
    // position, which is what the mix handed on covers.
    const WavContents sys = readWav(output.system);
    const WavContents mic = readWav(output.microphone.value_or(QString()));
    ASSERT_TRUE(sys.valid);
    ASSERT_TRUE(mic.valid);
    // Format tag 3 in a WAV header stands for IEEE floating point samples.
    EXPECT_EQ(sys.format, 3);
    EXPECT_EQ(sys.sampleRate, 48000);
    EXPECT_EQ(sys.channels, 2);
    EXPECT_EQ(mic.sampleRate, 48000);
    {
        std::lock_guard lock(mixed->mutex);
        EXPECT_EQ(mixed->firstTime, 0.0);
        EXPECT_TRUE(mixed->contiguous);
        // Monitoring ran before and after the recording, so equal counts also show that the mix
        // callback was given nothing outside of it.
        EXPECT_EQ(sys.frames, mixed->frames);
        EXPECT_EQ(mic.frames, mixed->frames);
    }
    // Time zero comes after the start was asked for, the stop position before
    // the stop returned.
    const double recorded = double(sys.frames) / 48000;
    EXPECT_GT(sys.frames, 2 * 48000);
    EXPECT_LE(recorded, seconds(stopReturned - startCalled));
    // The second of allowance covers a late time zero. With 2.5 s between the readings at least
    // 1.5 s must be recorded, and the check above already asks for more than 2 s.
    EXPECT_GE(recorded, seconds(stopCalled - startReturned) - 1.0);

    // Each file holds its own tone, and not the other one.
    EXPECT_NEAR(medianFrequency(sys.left), systemTone, 10);
    // A 1000 Hz period is 48 samples. One sample more would read as 979.6 Hz, just outside this
    // tolerance.
    EXPECT_NEAR(medianFrequency(mic.left), microphoneTone, 20);
    // A factor of 100 in power is 20 dB, so a faint trace of the other tone is tolerated but a
    // real mix of the two is not.
    EXPECT_GT(powerAt(sys.left, systemTone), 100 * powerAt(sys.left, microphoneTone));
    EXPECT_GT(powerAt(mic.left, microphoneTone), 100 * powerAt(mic.left, systemTone));

    // About one movie frame per change of the display: a loaded machine may
    // fold a few changes into one frame, never make more.
    const MovieFileInfo movie = MovieFileInfo::read(output.video);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codec, QStringLiteral("hevc"));
    // The movie has the size of the whole display, not that of the 640 by 360 pattern window.
    EXPECT_EQ(movie.width, 1920);
    EXPECT_EQ(movie.height, 1080);
    EXPECT_EQ(movie.decodedFrames, int(movie.pts.size()));
    // At 75 changes the bounds are max(30, 25) = 30 and 75 + 3 = 78. The three extra leave room
    // for frames that no counted change caused.
    EXPECT_GE(movie.decodedFrames, std::max(30, changes / 3));
    EXPECT_LE(movie.decodedFrames, changes + 3);
    // Needed before the minimum and maximum are dereferenced. Both are searched for, so the checks
    // do not depend on the order in which the times are listed.
    ASSERT_FALSE(movie.pts.empty());
    EXPECT_EQ(*std::min_element(movie.pts.begin(), movie.pts.end()), 0);
    // The last frame lies before the stop position.
    const double lastFrame = double(*std::max_element(movie.pts.begin(), movie.pts.end())) * movie.timeBaseNum
        / movie.timeBaseDen;
    EXPECT_LT(lastFrame, recorded);

    // value(0) gives an empty path if there is no camera file, so the test fails at the next line
    // and not on an index out of range.
    const MovieFileInfo cameraMovie = MovieFileInfo::read(output.cameras.value(0));
    ASSERT_TRUE(cameraMovie.opened);
    EXPECT_EQ(cameraMovie.codec, QStringLiteral("hevc"));
    EXPECT_GE(cameraMovie.decodedFrames, std::max(20, changes / 3));
    ASSERT_FALSE(cameraMovie.pts.empty());
    EXPECT_LT(double(cameraMovie.pts.back()) * cameraMovie.timeBaseNum / cameraMovie.timeBaseDen, recorded);
}

TEST_F(RecordingEndToEnd, AStartThatFailsAtAnyStepLeavesNoFolderAndTheEngineReady)
{
    auto permissions = std::make_shared<FakePermissionBroker>();
    auto engine = makeEngine(permissions);
    const RecordingConfig good = config(*engine);
    await(engine->startMonitoring(good.microphoneID));

    const xcb_window_t closing = windows.open({ .title = QStringLiteral("Closed soon"), .x = 700, .y = 100 });
    const QList<CaptureTarget> targets = await(engine->availableTargets());
    // The iterator points into targets, and a case below reads through it later, so that list has
    // to stay alive and unchanged. The window is closed after it was listed, which makes it a
    // target that was valid once.
    const auto window = std::find_if(targets.begin(), targets.end(), [&](const CaptureTarget& t) {
        return t.kind == CaptureTarget::Kind::window && t.nativeID == closing;
    });
    ASSERT_NE(window, targets.end());
    windows.close(closing);

    // A plain file where the output folder's parent should be.
    QFile blocker(dir.filePath(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // One way to make a start fail. change edits a copy of the good config; before and after alter
    // the surroundings and put them back, and do nothing unless given.
    struct Case {
        const char* what;
        std::function<void(RecordingConfig&)> change;
        CaptureError::Kind expected;
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    const std::vector<Case> cases = {
        { "screen capture refused", [](RecordingConfig&) {}, CaptureError::Kind::screenPermission,
          [&] { permissions->screenAccess = false; }, [&] { permissions->screenAccess = true; } },
        { "other microphone refused",
          [](RecordingConfig& c) { c.microphoneID = QStringLiteral("orvane_speakers.monitor"); },
          CaptureError::Kind::microphonePermission,
          [&] { permissions->set(PermissionBroker::MediaType::audio, PermissionBroker::Status::denied); },
          [&] { permissions->set(PermissionBroker::MediaType::audio, PermissionBroker::Status::authorized); } },
        { "display gone", [](RecordingConfig& c) { c.target.nativeID = 0x7fff'0000; }, CaptureError::Kind::targetNotFound },
        { "window closed", [&](RecordingConfig& c) { c.target = *window; }, CaptureError::Kind::targetNotFound },
        { "folder cannot be made",
          [&](RecordingConfig& c) { c.outputDirectory = dir.filePath(QStringLiteral("Blocked/Recordings")); },
          CaptureError::Kind::writerFailed },
        { "movie cannot be created", [](RecordingConfig&) {}, CaptureError::Kind::writerFailed,
          [&] { refuseWriters = true; }, [&] { refuseWriters = false; } },
        { "camera busy", [](RecordingConfig&) {}, CaptureError::Kind::cameraFailed,
          [&] { camera->openErrno = EBUSY; }, [&] { camera->openErrno = 0; } },
        { "camera unplugged",
          [](RecordingConfig& c) { c.cameras.front().deviceID = QStringLiteral("usb-Gone_Cam-video-index0"); },
          CaptureError::Kind::cameraFailed },
    };
    // The cases share one engine, so each also shows that the failure before it left the engine
    // able to start again and to fail for its own reason.
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.what);
        RecordingConfig c = good;
        failing.change(c);
        failing.before();
        // EXPECT and not ASSERT: returning here would skip failing.after() and the checks of what
        // the failure left behind.
        EXPECT_EQ(startFailure(*engine, c), failing.expected);
        failing.after();
        EXPECT_EQ(outputEntries(), "");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Blocked/Recordings"))));
    }
    // Screen access is refused in the first case only, and over all these starts it was asked for
    // just once.
    EXPECT_EQ(permissions->screenRequests.load(), 1);

    // A failed start removes only the folder it made itself, never one that
    // was there before under the same name.
    const QString taken = dir.filePath(QStringLiteral("Recordings/Recording 2025-03-01 14.05.09"));
    ASSERT_TRUE(QDir().mkpath(taken));
    QFile kept(taken + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // With the plain name taken, the start has to use a folder ending in " 2". The writer's
    // refusal must take that one away again and leave the older folder with its note.
    refuseWriters = true;
    EXPECT_EQ(startFailure(*engine, good), CaptureError::Kind::writerFailed);
    refuseWriters = false;
    EXPECT_EQ(outputEntries(), "Recording 2025-03-01 14.05.09");
    EXPECT_TRUE(QFileInfo::exists(kept.fileName()));

    // The engine is ready: a recording runs, and a second start meanwhile
    // fails without making a folder of its own.
    RecordingOutput output;
    {
        TonePlayer system("orvane_speakers", systemTone, 1.5, 0.5f);
        await(engine->startRecording(good));
        // The different base name makes a stray folder visible: "Second" would turn up in the
        // listing below.
        RecordingConfig second = good;
        second.baseName = QStringLiteral("Second");
        EXPECT_EQ(startFailure(*engine, second), CaptureError::Kind::alreadyRecording);
        // The pattern plays after the refused start, so the running recording has to survive it
        // and still give a readable movie.
        playPattern(600ms);
        output = await(engine->stopRecording());
    }
    await(engine->stopMonitoring());
    EXPECT_EQ(outputEntries(), "Recording 2025-03-01 14.05.09 | Recording 2025-03-01 14.05.09 2");
    // The number added to a taken folder name is carried into the names of the files inside.
    EXPECT_EQ(output.video.toStdString(), (taken + QStringLiteral(" 2/Recording 2025-03-01 14.05.09 2.mov")).toStdString());
    EXPECT_TRUE(MovieFileInfo::read(output.video).opened);
    EXPECT_TRUE(readWav(output.system).valid);
}

// An engine that goes away in the middle of a recording, without a stop, keeps
// what it recorded: the movies are finished, not removed, and the WAV files
// count their samples.
TEST_F(RecordingEndToEnd, AnEngineDroppedDuringARecordingLeavesEveryFileReadable)
{
    auto engine = makeEngine();
    const RecordingConfig c = config(*engine);
    await(engine->startMonitoring(c.microphoneID));
    FilePath movie;
    {
        TonePlayer system("orvane_speakers", systemTone, 3.0, 0.5f);
        std::this_thread::sleep_for(300ms);
        movie = await(engine->startRecording(c));
        playPattern(2000ms);
        // Nothing stops the recording before this. The files are read straight afterwards, so they
        // have to be complete by the time the engine's destructor returns.
        engine.reset();
    }

    const QString folder = dir.filePath(QStringLiteral("Recordings/Recording 2025-03-01 14.05.09"));
    const QString name = QStringLiteral("Recording 2025-03-01 14.05.09");
    EXPECT_EQ(movie.toStdString(), (folder + "/" + name + ".mov").toStdString()) << "the start names the movie";
    // No RecordingOutput exists without a stop, so the paths are put together by hand.
    for (const QString& file : { folder + "/" + name + ".mov", folder + "/" + name + " cam1 Desk Cam  1.mov" }) {
        const MovieFileInfo info = MovieFileInfo::read(file);
        ASSERT_TRUE(info.opened) << file.toStdString();
        // About 60 changes fit into the 2 s, so this asks only that a real stretch of pictures
        // survived.
        EXPECT_GT(info.decodedFrames, 10) << file.toStdString();
        EXPECT_EQ(size_t(info.decodedFrames), info.pts.size()) << file.toStdString();
    }
    for (const QString& file : { folder + "/" + name + " mic.wav", folder + "/" + name + " system.wav" }) {
        const WavContents wav = readWav(file);
        ASSERT_TRUE(wav.valid) << file.toStdString() << ": the header counts every sample";
        // More than one second of sound, out of the 2 s for which the pattern played.
        EXPECT_GT(wav.frames, 48000) << file.toStdString();
    }
    const WavContents sys = readWav(folder + "/" + name + " system.wav");
    EXPECT_NEAR(medianFrequency(sys.left), systemTone, 10);
}
