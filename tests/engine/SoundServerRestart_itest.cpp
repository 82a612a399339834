/*
 * Records an X11 screen and the sound of a private sound server, stops and starts that server
 * midway, then reads the WAV files back to check that the sound returned. A tone plays into the
 * server before and after the outage, while a window that changes colour keeps frames coming.
 * Steady-clock times taken around the steps become offsets in seconds, and rms measures how loud
 * the system file is between such offsets. The two files must match in length although the sound
 * was gone for a while.
 */
#include "engine/ScreenRecordingEngine.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "support/OwnSoundServer.h"
#include "support/TestSupport.h"
#include "support/TonePlayer.h"
#include "support/WavReader.h"
#include "support/X11TestWindows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace {
using namespace std::chrono_literals;
using testing_support::await;

// Takes seconds at 48,000 samples each: 1.0 to 3.5 covers sample 48,000 up to but not including
// 168,000. The range is cut to what samples holds, and an empty one gives 0, which fails the
// loudness checks below instead of dividing by zero.
double rms(const std::vector<float>& samples, double from, double to)
{
    const auto begin = size_t(std::max(0.0, from * 48000));
    const auto end = std::min(samples.size(), size_t(to * 48000));
    if (begin >= end)
        return 0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

double since(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}
}

TEST(SoundServerRestart, TheRecordingPicksTheSoundUpAgainAndKeepsItsFilesAligned)
{
    // Declared first so that it is destroyed last, after the capture system and the engine that
    // use it.
    OwnSoundServer server;
    X11TestWindows windows;
    const xcb_window_t pattern = windows.open({ .title = QStringLiteral("Pattern"), .x = 0, .y = 0, .width = 320, .height = 200 });
    auto capture = std::make_shared<LinuxCaptureSystem>(server.server().toStdString());
    EnginePlatform platform;
    platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
    platform.capture = capture;
    platform.movieWriters = FFmpegMovieWriter::factory();
    ScreenRecordingEngine engine(std::move(platform));

    const QList<CaptureTarget> targets = await(engine.availableTargets());
    ASSERT_FALSE(targets.isEmpty());
    QTemporaryDir dir;
    RecordingConfig config;
    config.target = targets.front();
    config.microphoneID = QStringLiteral("own_mic");
    config.outputDirectory = dir.path();
    config.baseName = QStringLiteral("Restart");
    const std::string socket = server.server().toStdString();

    // The screen changes now and then, so that frames keep coming.
    int changes = 0;
    const auto playFor = [&](std::chrono::milliseconds length) {
        const auto until = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < until) {
            windows.fill(pattern, ++changes % 2 ? 0x2060ff : 0xff6020);
            std::this_thread::sleep_for(50ms);
        }
    };

    std::chrono::steady_clock::time_point started, restarted, stopped;
    RecordingOutput output;
    {
        // An optional, so that the player tied to the stopped server can be destroyed and a new
        // one made for the restarted server.
        std::optional<TonePlayer> tone;
        tone.emplace("own_speakers", 440, 4.5, 0.5f, socket);
        await(engine.startRecording(config));
        // Taken once the start has completed, while stopped is taken before the stop is asked for,
        // so the time either call needs is not counted. The half second allowed on the length
        // absorbs the difference from the real time zero.
        started = std::chrono::steady_clock::now();
        playFor(4000ms);
        server.stop();
        tone.reset();
        server.start();
        restarted = std::chrono::steady_clock::now();
        tone.emplace("own_speakers", 440, 4.5, 0.5f, socket);
        playFor(4000ms);
        stopped = std::chrono::steady_clock::now();
        output = await(engine.stopRecording());
    }

    const testing_support::WavContents systemFile = testing_support::readWav(output.system);
    ASSERT_TRUE(systemFile.valid);
    const std::vector<float>& system = systemFile.left;
    ASSERT_TRUE(output.microphone);
    const testing_support::WavContents microphone = testing_support::readWav(*output.microphone);
    ASSERT_TRUE(microphone.valid);
    // Both files run from time zero to the stop: as long as the recording, and
    // as long as each other, the outage included.
    const double length = since(started, stopped);
    EXPECT_EQ(microphone.frames, systemFile.frames);
    EXPECT_NEAR(double(system.size()) / 48000, length, 0.5);

    const double restart = since(started, restarted);
    // Keeps clear of the start and of the outage, which begins about four seconds in.
    EXPECT_GT(rms(system, 1.0, 3.5), 0.2) << "the tone before the outage";
    // Within about two seconds of the restart the tone is back, to the end.
    EXPECT_GT(rms(system, restart + 2.0, length - 0.5), 0.2) << "the tone after the restart at " << restart << " s";

    // The stop says what happened, and that the sound came back.
    ASSERT_TRUE(output.problemsWarning);
    EXPECT_TRUE(output.problemsWarning->en.contains(QStringLiteral("The system audio stopped; it came back at")))
        << output.problemsWarning->en.toStdString();
    EXPECT_TRUE(output.problemsWarning->en.contains(QStringLiteral("The microphone stopped; it came back at")))
        << output.problemsWarning->en.toStdString();
}
