#include "engine/CaptureError.h"
#include "platform/capture/LinuxCaptureStream.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/threading/SerialQueue.h"
#include "support/SilentSoundServer.h"

#include <gtest/gtest.h>

#include <pulse/def.h>

namespace {
using namespace std::chrono_literals;

class Ignored final : public StreamOutput { };

// A sound server that takes the connection and never answers fails every
// operation with a time-out instead of holding it.
class PulseSilentServer : public ::testing::Test {
protected:
    SilentSoundServer silent;
    std::shared_ptr<PulseConnection> pulse = std::make_shared<PulseConnection>(silent.server(), 300ms);
};

TEST_F(PulseSilentServer, ListingSourcesEndsWithATimeOut)
{
    try {
        pulse->sources();
        ADD_FAILURE() << "listing sources should fail";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.domain(), PulseConnection::errorDomain);
        EXPECT_EQ(error.code(), PA_ERR_TIMEOUT);
        EXPECT_EQ(error.description(), QStringLiteral("Could not connect to the sound server: Timeout"));
    }
    EXPECT_GE(silent.accepted(), 1);
    // The next use tries again, and ends the same way.
    EXPECT_THROW(pulse->sourceChannels("orvane_mic"), PlatformError);
    EXPECT_GE(silent.accepted(), 2);
}

TEST_F(PulseSilentServer, TheMicrophoneCountsAsNotPermitted)
{
    LinuxPermissionBroker permissions(pulse);
    EXPECT_EQ(permissions.authorizationStatus(PermissionBroker::MediaType::audio), PermissionBroker::Status::denied);
}

TEST_F(PulseSilentServer, TheSystemAudioStreamFailsToStart)
{
    StreamConfiguration configuration;
    configuration.capturesAudio = true;
    LinuxCaptureStream stream(pulse, ContentFilter::display({ 1, 64, 64, { 0, 0, 64, 64 } }), configuration, {});
    SerialQueue queue("test.audio");
    const auto output = std::make_shared<Ignored>();
    stream.addOutput(output, StreamOutputType::audio, queue);
    try {
        stream.startCapture();
        ADD_FAILURE() << "the stream should not start";
    } catch (...) {
        const CaptureError error = CaptureError::mapped(std::current_exception());
        EXPECT_EQ(error.kind(), CaptureError::Kind::streamFailed);
        EXPECT_EQ(error.text().en,
                  QStringLiteral("Screen or audio capture failed: Could not connect to the sound server: Timeout"));
    }
}

}
