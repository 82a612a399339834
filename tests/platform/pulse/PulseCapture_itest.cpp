/*
 * Runs audio capture streams against a live sound server and checks what reaches the outputs
 * attached to them. The tests that measure sound follow one path: attach a Collector on a
 * SerialQueue, start the stream, play a tone, stop the stream, pass an empty sync through the
 * queue, then work out peak and frequency from the collected samples. That sync matters because
 * blocks arrive on the queue while the test body runs on its own thread. Devices named orvane_mic,
 * orvane_mic_feed and orvane_speakers have to exist on the default server; the last test brings
 * its own server so that it can stop and restart it.
 */
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/threading/SerialQueue.h"
#include "support/OwnSoundServer.h"
#include "support/TonePlayer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Keeps the first channel of every float block, with the blocks' formats and times.
class Collector final : public StreamOutput {
public:
    // This must be the same queue that is passed to addOutput, or offQueue turns true. It is held
    // by reference, so the tests declare the queue before the collector.
    explicit Collector(SerialQueue& queue)
        : m_queue(queue)
    {
    }

    // Reads the first buffer as interleaved 32-bit floats: with two channels, frames 0, 1 and 2
    // are elements 0, 2 and 4. The format itself is not checked here.
    void didOutputAudioSample(const AudioSamplePtr& sample, StreamOutputType type) override
    {
        std::lock_guard lock(m_mutex);
        // Once true it stays true, so a single check at the end covers all earlier deliveries.
        offQueue = offQueue || !m_queue.isCurrent();
        types.push_back(type);
        samples.push_back(sample);
        const auto& format = *sample->format;
        const auto* data = reinterpret_cast<const float*>(sample->buffers[0].data());
        for (int64_t i = 0; i < sample->frameCount; ++i)
            left.push_back(data[size_t(i) * format.channelCount]);
    }

    // Strongest peak, and the frequency from the median distance between rising
    // zero crossings (robust against dropouts of a loaded machine).
    std::pair<float, double> analyse()
    {
        std::lock_guard lock(m_mutex);
        float peak = 0;
        for (float v : left)
            peak = std::max(peak, std::abs(v));
        std::vector<double> periods;
        // A negative value means no crossing has been seen yet. Real positions are above zero, so
        // the first crossing sets the starting point without adding a period.
        double lastRise = -1;
        for (size_t i = 1; i < left.size(); ++i) {
            // Strictly below zero on one side and zero or above on the other counts a sample of
            // exactly zero once and keeps the divisor below from being zero. For -0.25 at index 9
            // and 0.75 at index 10, the rise is 9 + 0.25 = 9.25.
            if (left[i - 1] < 0 && left[i] >= 0) {
                // Sub-sample position of the crossing.
                const double rise = double(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
                if (lastRise >= 0)
                    periods.push_back(rise - lastRise);
                lastRise = rise;
            }
        }
        // Fewer than two rising crossings, as in silence, give no period to take a median of; the
        // frequency is then reported as 0.
        if (periods.empty())
            return { peak, 0 };
        // A full sort is not needed, since nth_element puts the median in its sorted place. At
        // 48000 samples a second a 440 Hz tone has periods of about 109.09 samples, and 48000 /
        // 109.09 gives 440 back.
        std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
        return { peak, 48000.0 / periods[periods.size() / 2] };
    }

    size_t count()
    {
        std::lock_guard lock(m_mutex);
        return samples.size();
    }

    std::mutex m_mutex;
    std::vector<AudioSamplePtr> samples;
    std::vector<StreamOutputType> types;
    std::vector<float> left;
    bool offQueue = false;

private:
    SerialQueue& m_queue;
};

// Keeps the description of each reported stop. The lock lets a test poll count() while a report
// comes in on another thread.
class StopWatcher final : public CaptureStreamDelegate {
public:
    void streamDidStop(StreamOutputType, const PlatformError& error) override
    {
        std::lock_guard lock(mutex);
        stops.push_back(error.description());
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return stops.size();
    }
    std::mutex mutex;
    std::vector<QString> stops;
};

// A microphone ID both switches microphone capture on and selects the source; without one it stays
// off. System audio is on in either case.
StreamConfiguration audioConfiguration(std::optional<QString> microphone = std::nullopt)
{
    StreamConfiguration configuration;
    configuration.width = 64;
    configuration.height = 64;
    configuration.capturesAudio = true;
    configuration.capturesMicrophone = microphone.has_value();
    configuration.microphoneCaptureDeviceID = microphone;
    return configuration;
}

// makeStream needs a filter, but the outputs attached in these tests are of the audio and
// microphone types, so the display's content plays no part.
ContentFilter anyDisplay()
{
    return ContentFilter::display({ 1, 64, 64, { 0, 0, 64, 64 } });
}

}

TEST(PulseCapture, ListsCaptureSourcesButNoMonitors)
{
    LinuxCaptureSystem system;
    const auto microphones = system.microphones();
    // Without this flag an empty list would pass, because the loop would check nothing.
    bool foundMic = false;
    for (const auto& microphone : microphones) {
        EXPECT_FALSE(microphone.uniqueID.endsWith(QStringLiteral(".monitor"))) << microphone.uniqueID.toStdString();
        if (microphone.uniqueID == QStringLiteral("orvane_mic")) {
            foundMic = true;
            EXPECT_EQ(microphone.localizedName, QStringLiteral("TestMicrophone"));
        }
    }
    EXPECT_TRUE(foundMic);
}

TEST(PulseCapture, SystemAudioIsTheDefaultOutputsMonitorAsFloatOnTheGivenQueue)
{
    LinuxCaptureSystem system;
    SerialQueue queue("Velkor.audio");
    auto collector = std::make_shared<Collector>(queue);
    auto stream = system.makeStream(anyDisplay(), audioConfiguration(), {});
    stream->addOutput(collector, StreamOutputType::audio, queue);
    stream->startCapture();
    // Taken after startCapture returns, so the first blocks may carry slightly earlier times; the
    // checks below allow half a second for that.
    const MediaTime started = HostClock().now();
    {
        TonePlayer tone("orvane_speakers", 440, 1.0);
    }
    // Gives the end of the tone time to come through the server before the stop.
    std::this_thread::sleep_for(100ms);
    stream->stopCapture();
    // Read straight after the stop, before any wait, so that a block delivered later shows up as a
    // higher count.
    const size_t afterStop = collector->count();
    std::this_thread::sleep_for(100ms);
    // The queue runs its work in order, so when this empty call returns, deliveries queued before
    // it have run and are counted.
    queue.sync([] {});
    EXPECT_EQ(collector->count(), afterStop) << "nothing may arrive after the stop";

    ASSERT_FALSE(collector->samples.empty());
    EXPECT_FALSE(collector->offQueue);
    const auto& format = *collector->samples.front()->format;
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.channelCount, 2u);
    EXPECT_EQ(format.bitsPerChannel, 32u);
    // Compares the whole set of flags, so a further flag beside isFloat fails as well.
    EXPECT_EQ(format.formatFlags, AudioFormat::isFloat);
    for (const auto& sample : collector->samples) {
        EXPECT_GE(sample->presentationTime->seconds(), started.seconds() - 0.5);
        EXPECT_LE(sample->presentationTime->seconds(), HostClock().now().seconds());
    }
    const auto [peak, frequency] = collector->analyse();
    // The peak tells the tone from silence, and the frequency tells it from other sound.
    EXPECT_GT(peak, 0.3f);
    EXPECT_NEAR(frequency, 440, 10);
}

TEST(PulseCapture, MicrophoneIsTheChosenSourceAtItsOwnChannelCount)
{
    LinuxCaptureSystem system;
    SerialQueue queue("Velkor.audio");
    auto collector = std::make_shared<Collector>(queue);
    auto stream = system.makeStream(anyDisplay(), audioConfiguration(QStringLiteral("orvane_mic")), {});
    stream->addOutput(collector, StreamOutputType::microphone, queue);
    stream->startCapture();
    const MediaTime started = HostClock().now();
    {
        // The tone is played into orvane_mic_feed and expected back from the source orvane_mic.
        // Its pitch differs from the 440 Hz of the system audio test, so the two cannot be
        // confused.
        TonePlayer tone("orvane_mic_feed", 1000, 1.0);
    }
    std::this_thread::sleep_for(100ms);
    stream->stopCapture();
    queue.sync([] {});

    ASSERT_FALSE(collector->samples.empty());
    // The configuration has system audio on too, so this also shows that no system audio block
    // reaches an output added for the microphone.
    for (const auto type : collector->types)
        EXPECT_EQ(type, StreamOutputType::microphone);
    EXPECT_EQ(collector->samples.front()->format->channelCount, 2u);
    // A capture source's block is stamped at its first frame, before it arrived.
    EXPECT_GE(collector->samples.front()->presentationTime->seconds(), started.seconds() - 0.5);
    // analyse() assumes 48000 samples a second, so this checks the rate as well: at 44100 a 1000
    // Hz tone has periods of 44.1 samples and would be read as about 1088 Hz.
    const auto [peak, frequency] = collector->analyse();
    EXPECT_GT(peak, 0.3f);
    EXPECT_NEAR(frequency, 1000, 15);
}

TEST(PulseCapture, AMicrophoneTheServerDoesNotListIsNeverOpened)
{
    LinuxCaptureSystem system;
    SerialQueue queue("Velkor.audio");
    auto collector = std::make_shared<Collector>(queue);
    // The IDs are an output's monitor, which microphones() must leave out, a name that does not
    // exist, and a device path instead of a source name.
    for (const QString& id : { QStringLiteral("orvane_speakers.monitor"), QStringLiteral("no_such_source"),
                               QStringLiteral("/dev/snd/pcmC0D0c") }) {
        auto stream = system.makeStream(anyDisplay(), audioConfiguration(id), {});
        stream->addOutput(collector, StreamOutputType::audio, queue);
        stream->addOutput(collector, StreamOutputType::microphone, queue);
        // Making the stream with such an ID is expected to succeed; the refusal comes at the
        // start.
        EXPECT_THROW(stream->startCapture(), PlatformError) << id.toStdString();
    }
}

TEST(PulseCapture, AServerThatGoesAwayStopsTheStreamAndANewStreamConnectsAgain)
{
    OwnSoundServer server;
    LinuxCaptureSystem system(server.server().toStdString());
    // Built on the system's own connection, so its answers follow the same server that the stream
    // uses.
    LinuxPermissionBroker permissions(system.pulse());
    SerialQueue queue("Velkor.audio");
    auto collector = std::make_shared<Collector>(queue);
    auto watcher = std::make_shared<StopWatcher>();

    auto stream = system.makeStream(anyDisplay(), audioConfiguration(), watcher);
    stream->addOutput(collector, StreamOutputType::audio, queue);
    stream->startCapture();
    EXPECT_EQ(permissions.authorizationStatus(PermissionBroker::MediaType::audio), PermissionBroker::Status::authorized);

    server.stop();
    // The loss is reported from elsewhere at some later moment, so the test waits for it instead
    // of checking at once.
    EXPECT_TRUE(testing_support::spinUntil([&] { return watcher->count() == 1; }));
    EXPECT_EQ(permissions.authorizationStatus(PermissionBroker::MediaType::audio), PermissionBroker::Status::denied);
    EXPECT_FALSE(permissions.requestAccess(PermissionBroker::MediaType::audio));
    // Has no delegate, so its failed start cannot add to the watcher's count, which must still be
    // 1 at the end.
    auto refused = system.makeStream(anyDisplay(), audioConfiguration(), {});
    refused->addOutput(collector, StreamOutputType::audio, queue);
    EXPECT_THROW(refused->startCapture(), PlatformError);
    // Stopping a stream that has already ended must be accepted and must not report a second stop.
    stream->stopCapture();

    server.start();
    // Uses the same system object as before, so the connection has to recover without being built
    // anew. The watcher is passed again to show that a requested stop is not reported.
    auto again = system.makeStream(anyDisplay(), audioConfiguration(), watcher);
    again->addOutput(collector, StreamOutputType::audio, queue);
    again->startCapture();
    {
        TonePlayer tone("own_speakers", 660, 0.6, 0.5f, server.server().toStdString());
    }
    again->stopCapture();
    queue.sync([] {});
    // The collector may still hold blocks from the first stream, but no tone was played during
    // that one.
    const auto [peak, frequency] = collector->analyse();
    EXPECT_GT(peak, 0.3f);
    EXPECT_NEAR(frequency, 660, 15);
    EXPECT_EQ(watcher->count(), 1u);
}
