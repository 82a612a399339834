// The model over the real engine and a sound server of the test's own that
// hangs (stopped) and runs again (continued): the microphone list that the
// hang emptied comes back by itself, without a Refresh.
#include "app/AppModel.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeSubtitleExporter.h"
#include "fakes/FakeTranscriptionService.h"
#include "fakes/FakeTranslationService.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/MemoryDefaults.h"
#include "support/OwnSoundServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
using namespace std::chrono_literals;
using testing_support::await;

const QString ownMic = QStringLiteral("own_mic");

bool lists(const AppModel& model, const QString& id)
{
    return std::any_of(model.microphones().cbegin(), model.microphones().cend(),
                       [&](const MicrophoneDevice& m) { return m.id == id; });
}

TEST(SoundServerReturn, TheMicrophonesAreListedAgainByThemselvesWhenAHungServerRunsAgain)
{
    // The server hangs once the app has its connection, or before the app
    // has ever reached it (the connection itself is then left unanswered).
    for (const bool connectedFirst : { true, false }) {
        SCOPED_TRACE(connectedFirst ? "hung while connected" : "hung before the first connection");
        Defaults::setShared(std::make_shared<MemoryDefaults>());
        OwnSoundServer server;
        auto capture = std::make_shared<LinuxCaptureSystem>(server.server().toStdString());
        EnginePlatform platform;
        platform.permissions = std::make_shared<LinuxPermissionBroker>(capture->pulse());
        platform.capture = capture;
        auto engine = std::make_shared<ScreenRecordingEngine>(std::move(platform));
        auto model = std::make_unique<AppModel>(engine, std::make_shared<FakeTranscriptionService>(),
                                                std::make_shared<FakeTranslationService>(),
                                                std::make_shared<FakeSubtitleExporter>());
        if (connectedFirst) {
            await(model->refreshSources());
            ASSERT_TRUE(lists(*model, ownMic));
        }

        server.pause();
        // Refresh pressed while the server hangs: it lists no microphone.
        await(model->refreshSources());
        EXPECT_TRUE(model->microphones().isEmpty());
        EXPECT_EQ(model->selectedMicrophoneID(), std::nullopt);

        server.resume();
        EXPECT_TRUE(testing_support::spinUntil([&] { return lists(*model, ownMic); }, 20s));
        EXPECT_EQ(model->selectedMicrophoneID(), ownMic);

        testing_support::drainEvents();
        model.reset();
        await(engine->stopMonitoring());
    }
}

}
