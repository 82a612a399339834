/*
 * Checks how a sound server that stays silent, or is absent, shows up to callers: as an error from
 * the connection, as a denied permission, and as the text a user reads. The fixture joins a
 * SilentSoundServer to a PulseConnection with a short time-out, and its tests go through that one
 * connection. The last test uses an address where nothing listens, so it fails by refusal and not
 * by waiting.
 */
#include "engine/CaptureError.h"
#include "platform/capture/LinuxCaptureStream.h"
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/threading/SerialQueue.h"
#include "support/SilentSoundServer.h"

#include <gtest/gtest.h>


namespace {
using namespace std::chrono_literals;

class Ignored final : public StreamOutput { };

// A sound server that takes the connection and never answers fails every
// operation with a time-out instead of holding it.
class PulseSilentServer : public ::testing::Test {
protected:
    // Declared before the connection, whose initialiser asks it for the address; it is also
    // destroyed after the fixture's own reference to the connection. The 300 ms limit keeps the
    // waits short.
    SilentSoundServer silent;
    std::shared_ptr<PulseConnection> pulse = std::make_shared<PulseConnection>(silent.server(), 300ms);
};

TEST_F(PulseSilentServer, ListingSourcesEndsWithATimeOut)
{
    try {
        pulse->sources();
        ADD_FAILURE() << "listing sources should fail";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.domain(), CaptureStreamErrors::domain);
        EXPECT_EQ(error.code(), CaptureStreamErrors::soundServerUnreachable);
        EXPECT_EQ(error.description(), QStringLiteral("Could not connect to the sound server: Timeout"));
    }
    EXPECT_EQ(silent.accepted(), 1);
    // The next use waits again for that connection, whose answer would tell
    // that the server is back, and ends the same way.
    EXPECT_THROW(pulse->sourceChannels("orvane_mic"), PlatformError);
    // Still 1: the second call waited on the connection already open and did not make another.
    EXPECT_EQ(silent.accepted(), 1);
}

TEST_F(PulseSilentServer, TheMicrophoneCountsAsNotPermitted)
{
    // Asking for the status must not throw when the server gives no answer; the time-out turns
    // into a denial.
    LinuxPermissionBroker permissions(pulse);
    EXPECT_EQ(permissions.authorizationStatus(PermissionBroker::MediaType::audio), PermissionBroker::Status::denied);
}

TEST_F(PulseSilentServer, TheSystemAudioStreamFailsToStart)
{
    StreamConfiguration configuration;
    configuration.capturesAudio = true;
    // Made directly on the fixture's connection, so that its short time-out applies to the start.
    LinuxCaptureStream stream(pulse, ContentFilter::display({ 1, 64, 64, { 0, 0, 64, 64 } }), configuration, {});
    SerialQueue queue("test.audio");
    const auto output = std::make_shared<Ignored>();
    stream.addOutput(output, StreamOutputType::audio, queue);
    try {
        stream.startCapture();
        ADD_FAILURE() << "the stream should not start";
    } catch (...) {
        // std::current_exception() holds the error only while it is being handled, so the mapping
        // is done inside the catch block.
        const CaptureError error = CaptureError::mapped(std::current_exception());
        EXPECT_EQ(error.kind(), CaptureError::Kind::streamFailed);
        EXPECT_TRUE(error.text().en.startsWith(
            QStringLiteral("Screen or audio capture failed: Could not connect to the sound server: Timeout. Start")))
            << error.text().en.toStdString();
    }
}

// With no sound server at all, the start's message says what to run, in every language.
TEST(PulseAbsentServer, TheFailureNamesTheServersToStart)
{
    // Constructed outside the try block because connecting is not expected to fail yet; the error
    // comes with the first use.
    const auto pulse = std::make_shared<PulseConnection>("unix:/nonexistent/orvane-test");
    try {
        pulse->sources();
        FAIL() << "listing sources should fail";
    } catch (...) {
        const VKText text = CaptureError::mapped(std::current_exception()).text();
        EXPECT_TRUE(text.en.startsWith(QStringLiteral(
            "Screen or audio capture failed: Could not connect to the sound server: Connection refused. ")))
            << text.en.toStdString();
        for (const QString& field : { text.zh, text.en, text.ja }) {
            EXPECT_TRUE(field.contains(QStringLiteral("systemctl --user start pipewire-pulse"))) << field.toStdString();
            // Either ordinary or full-width brackets will do, since the wording differs by
            // language.
            EXPECT_TRUE(field.contains(QStringLiteral("PulseAudio (pulseaudio --start)"))
                        || field.contains(QStringLiteral("PulseAudio（pulseaudio --start）")))
                << field.toStdString();
        }
    }
}

}
