#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
