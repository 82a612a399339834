#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

struct EngineWithFakes {
    FakeCameraHotplug* hotplug;
    std::unique_ptr<ScreenRecordingEngine> engine;
};

EngineWithFakes makeEngine()
{
    auto hotplug = std::make_unique<FakeCameraHotplug>();
    FakeCameraHotplug* raw = hotplug.get();
    EnginePlatform platform;
    platform.cameraHotplug = std::move(hotplug);
    return { raw, std::make_unique<ScreenRecordingEngine>(std::move(platform)) };
}

}

TEST(ScreenRecordingEngine, OnlyCameraChangesReachTheCallback)
{
    auto [hotplug, engine] = makeEngine();
    hotplug->deliver(true); // no callback installed yet: nothing happens
    int calls = 0;
    engine->setOnCamerasChanged([&] { ++calls; });
    hotplug->deliver(false);
    EXPECT_EQ(calls, 0);
    hotplug->deliver(true);
    hotplug->deliver(true);
    EXPECT_EQ(calls, 2);
}

TEST(ScreenRecordingEngine, CallbackRunsWithoutTheLockHeld)
{
    auto [hotplug, engine] = makeEngine();
    int calls = 0;
    ScreenRecordingEngine* e = engine.get();
    // Replacing the callbacks from inside one would deadlock if the lock were held.
    engine->setOnCamerasChanged([&calls, e] {
        ++calls;
        e->setOnLevels([](ChannelLevel, ChannelLevel) {});
        e->setOnCamerasChanged([&calls] { calls += 10; });
    });
    hotplug->deliver(true);
    hotplug->deliver(true);
    EXPECT_EQ(calls, 11);
}

TEST(ScreenRecordingEngine, AFailedOperationDoesNotHoldBackTheNext)
{
    auto [hotplug, engine] = makeEngine();
    EXPECT_TRUE(hotplug->hasHandler());
    // stopMonitoring never fails; a stop without a recording fails with its own error
    // and does not hold back what follows.
    testing_support::await(engine->stopMonitoring());
    EXPECT_THROW(testing_support::await(engine->stopRecording()), CaptureError);
    testing_support::await(engine->stopMonitoring());
}

// The app's start removes what a finish killed while it made a regular copy
// left, on another thread than the one that asks (the GUI thread, in the app).
TEST(ScreenRecordingEngine, RemovesAbandonedCopiesOffTheCallersThread)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("Recording 2025-03-01 14.05.09");
    const QDir folder(dir.filePath(name));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const QString& file : { name + ".mov", name + " system.wav", "." + name + ".mov.finishing" }) {
        QFile made(folder.filePath(file));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    std::atomic<std::thread::id> removedOn;
    EnginePlatform platform;
    platform.cameraHotplug = std::make_unique<FakeCameraHotplug>();
    platform.removeAbandonedMovieFiles = [&removedOn](const QString& movie) {
        removedOn = std::this_thread::get_id();
        return FFmpegMovieWriter::removeAbandonedFiles(movie);
    };
    const ScreenRecordingEngine engine(std::move(platform));

    QFuture<void> removal = engine.removeAbandonedMovieFiles(dir.path());
    removal.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("." + name + ".mov.finishing")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(name + ".mov")));
    EXPECT_NE(removedOn.load(), std::thread::id());
    EXPECT_NE(removedOn.load(), std::this_thread::get_id());
}
