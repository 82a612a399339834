#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/MovieFileReader.h"
#include "fakes/ScriptedV4L2Io.h"
#include "fakes/TonePlayer.h"
#include "fakes/X11TestWindows.h"
#include "platform/FFmpegMovieWriter.h"
#include "platform/LinuxCaptureSystem.h"
#include "platform/V4L2CameraSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

using testing_support::await;
using namespace std::chrono_literals;

namespace {

struct WavContents {
    int channels = 0;
    int64_t frames = 0;
    std::vector<float> left;
};

WavContents readWav(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    WavContents wav;
    if (bytes.size() < 94)
        return wav;
    wav.channels = qFromLittleEndian<quint16>(bytes.constData() + 58);
    const qsizetype data = bytes.size() - 94;
    wav.frames = data / (4 * wav.channels);
    wav.left.resize(static_cast<size_t>(wav.frames));
    for (int64_t i = 0; i < wav.frames; ++i) {
        float v;
        std::memcpy(&v, bytes.constData() + 94 + i * 4 * wav.channels, 4);
        wav.left[static_cast<size_t>(i)] = v;
    }
    return wav;
}

// Power of one frequency in a stretch of 48 kHz samples (Goertzel).
double powerAt(const std::vector<float>& samples, size_t from, size_t count, double frequency)
{
    const double k = 2 * std::cos(2 * M_PI * frequency / 48'000);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

timeval monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return { now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000) };
}

std::vector<uint8_t> yuyvFrame(int width, int height, uint8_t luma)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 2));
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = luma;
        bytes[i + 1] = 128;
    }
    return bytes;
}

}

// The whole road through the engine: monitoring, a recording of the display
// of the test's X server while one tone plays on the default output and
// another feeds the microphone, a scripted camera, and the stop.
TEST(RecordingEndToEnd, RecordsTheDisplayBothSoundsAndACameraOnOneTimeLine)
{
    X11TestWindows windows;
    const xcb_window_t pattern = windows.open({ .title = QStringLiteral("Pattern"), .x = 0, .y = 0, .width = 640, .height = 360 });

    auto io = std::make_shared<ScriptedV4L2Io>();
    auto camera = io->addCamera("/dev/video0", 0, "usb-Scripted_Cam-video-index0", "pci-0000:00:14.0-usb-0:1:1.0");
    camera->card = "Scripted Cam";
    camera->formats = { { V4L2_PIX_FMT_YUYV, { { 320, 240, { { 1, 30 } }, std::nullopt } }, std::nullopt } };

    auto capture = std::make_shared<LinuxCaptureSystem>();
    EnginePlatform platform;
    platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
    platform.capture = capture;
    platform.cameras = std::make_shared<V4L2CameraSystem>(io);
    platform.movieWriters = FFmpegMovieWriter::factory();
    ScreenRecordingEngine engine(std::move(platform));
    std::atomic<int64_t> mixedFrames = 0;
    std::atomic<int> mixedBuffers = 0;
    engine.setOnMixedAudio([&](AudioBufferPtr buffer, double) {
        mixedFrames += buffer->frameCount();
        ++mixedBuffers;
    });

    std::optional<QString> microphone;
    for (const MicrophoneDevice& device : engine.availableMicrophones())
        if (device.id.contains(QStringLiteral("orvane_mic")))
            microphone = device.id;
    ASSERT_TRUE(microphone);
    await(engine.startMonitoring(microphone));

    const QList<CaptureTarget> targets = await(engine.availableTargets());
    ASSERT_FALSE(targets.isEmpty());
    ASSERT_EQ(targets.front().kind, CaptureTarget::Kind::display);
    const QList<CameraDevice> cameras = engine.availableCameras();
    ASSERT_EQ(cameras.size(), 1);

    QTemporaryDir dir;
    RecordingConfig config;
    config.target = targets.front();
    config.microphoneID = microphone;
    config.outputDirectory = dir.filePath("recordings");
    config.baseName = QStringLiteral("Recording 2025-03-01 14.05.09");
    config.cameras = { { 1, cameras.front().id, cameras.front().name, false, false } };

    // A window that is gone fails the start and leaves nothing behind.
    RecordingConfig gone = config;
    gone.target = { QStringLiteral("window-1"), CaptureTarget::Kind::window, 1, { "甲", "A", "ア" } };
    EXPECT_THROW(await(engine.startRecording(gone)), CaptureError);
    EXPECT_FALSE(QFileInfo::exists(config.outputDirectory + "/" + config.baseName));

    RecordingOutput output;
    {
        TonePlayer system("orvane_speakers", 440, 3.5, 0.5f);
        TonePlayer mic("orvane_mic_feed", 1000, 3.5, 0.5f);
        std::this_thread::sleep_for(300ms);
        await(engine.startRecording(config));
        // A moving picture on the display and a camera at 30 frames per second.
        const auto until = std::chrono::steady_clock::now() + 2500ms;
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            windows.fill(pattern, i % 2 ? 0x2060ff : 0xff6020);
            camera->pushFrame(yuyvFrame(320, 240, static_cast<uint8_t>(16 + i % 200)), monotonicNow());
            std::this_thread::sleep_for(33ms);
        }
        output = await(engine.stopRecording());
    }
    await(engine.stopMonitoring());

    const QString folder = config.outputDirectory + "/" + config.baseName;
    EXPECT_EQ(output.folder, folder);
    EXPECT_FALSE(output.cameraWarning) << output.cameraWarning->en.toStdString();

    const MovieFileInfo movie = MovieFileInfo::read(output.video);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codec, QStringLiteral("hevc"));
    // About one frame per change of the picture over 2.5 s.
    EXPECT_GE(movie.decodedFrames, 30);
    EXPECT_LE(movie.decodedFrames, 160);

    // Both WAV files run from time zero to the stop position: exactly the
    // frames of the mix handed on.
    ASSERT_TRUE(output.microphone);
    const WavContents sys = readWav(output.system);
    const WavContents mic = readWav(*output.microphone);
    EXPECT_EQ(sys.channels, 2);
    EXPECT_EQ(sys.frames, mixedFrames.load());
    EXPECT_EQ(mic.frames, mixedFrames.load());
    EXPECT_GT(sys.frames, 2 * 48'000);
    // The movie's last frame lies before the stop position.
    ASSERT_FALSE(movie.pts.empty());
    const double lastFrame = static_cast<double>(movie.pts.back()) * movie.timeBaseNum / movie.timeBaseDen;
    EXPECT_LT(lastFrame, static_cast<double>(sys.frames) / 48'000);

    // Each file holds its own tone.
    const size_t from = 24'000, count = 48'000;
    EXPECT_GT(powerAt(sys.left, from, count, 440), 100 * powerAt(sys.left, from, count, 1000));
    EXPECT_GT(powerAt(mic.left, from, count, 1000), 100 * powerAt(mic.left, from, count, 440));

    ASSERT_EQ(output.cameras.size(), 1);
    EXPECT_TRUE(output.cameras.front().endsWith(QStringLiteral(" cam1 Scripted Cam.mov")))
        << output.cameras.front().toStdString();
    const MovieFileInfo cameraMovie = MovieFileInfo::read(output.cameras.front());
    ASSERT_TRUE(cameraMovie.opened);
    EXPECT_EQ(cameraMovie.codec, QStringLiteral("hevc"));
    EXPECT_GE(cameraMovie.decodedFrames, 20);
}
