/*
 * Drives a fake capture system the way real capture code would and checks what reaches its
 * outputs. A stream is made and given outputs, each tied to a queue; the test then pushes samples
 * through the record that lastStream() returns and reads the counters kept by the outputs. Those
 * counters are read only after both queues have been drained. The second test scripts a start
 * error and checks that it surfaces unchanged.
 */
#include "fakes/FakeCaptureSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// The counters are atomic because samples are counted on a queue while the test reads them from
// its own thread.
class CountingOutput final : public StreamOutput {
public:
    explicit CountingOutput(SerialQueue& queue)
        : m_queue(queue)
    {
    }
    void didOutputScreenSample(const ScreenSamplePtr&) override { note(screens); }
    void didOutputAudioSample(const AudioSamplePtr&, StreamOutputType type) override
    {
        // Every type other than audio lands in the microphone count.
        note(type == StreamOutputType::audio ? audios : microphones);
    }
    std::atomic<int> screens = 0, audios = 0, microphones = 0;
    std::atomic<bool> offQueue = false;

private:
    void note(std::atomic<int>& counter)
    {
        // Nothing resets the flag, so a single stray delivery is still visible at the end.
        if (!m_queue.isCurrent())
            offQueue = true;
        ++counter;
    }
    SerialQueue& m_queue;
};
}

TEST(FakeCaptureSystem, DeliversEachTypeOnItsQueueOnlyWhileRunning)
{
    FakeCaptureSystem system;
    SerialQueue audioQueue("Velkor.test.a");
    SerialQueue screenQueue("Velkor.test.s");
    auto output = std::make_shared<CountingOutput>(audioQueue);
    auto screenOutput = std::make_shared<CountingOutput>(screenQueue);
    auto stream = system.makeStream(ContentFilter::display(FakeCaptureSystem::makeDisplay(1, 64, 64)), {}, {});
    stream->addOutput(screenOutput, StreamOutputType::screen, screenQueue);
    stream->addOutput(output, StreamOutputType::audio, audioQueue);
    stream->addOutput(output, StreamOutputType::microphone, audioQueue);
    auto record = system.lastStream();
    const auto sample = makeFloatAudioSample(480, 2, 0.5f, { 0, 48000 });

    record->deliverAudio(sample, StreamOutputType::audio); // not started yet
    stream->startCapture();
    record->deliverAudio(sample, StreamOutputType::audio);
    record->deliverAudio(sample, StreamOutputType::microphone);
    record->deliverScreen(std::make_shared<ScreenSample>());
    stream->stopCapture();
    record->deliverAudio(sample, StreamOutputType::audio);
    // An empty block run with sync returns only once the work queued ahead of it is done, so the
    // counts below are final.
    audioQueue.sync([] {});
    screenQueue.sync([] {});

    // Three audio samples were pushed, but the first came before startCapture() and the last after
    // stopCapture(), which leaves one.
    EXPECT_EQ(output->audios, 1);
    EXPECT_EQ(output->microphones, 1);
    EXPECT_EQ(output->screens, 0);
    EXPECT_EQ(screenOutput->screens, 1);
    EXPECT_FALSE(output->offQueue);
    EXPECT_FALSE(screenOutput->offQueue);
    EXPECT_EQ(record->stopCount(), 1);
    // The test's own hold on the record lets it be asked about the stream after the stream is
    // gone.
    stream.reset();
    EXPECT_TRUE(record->destroyed());
}

TEST(FakeCaptureSystem, ScriptedFailuresAreThrown)
{
    FakeCaptureSystem system;
    // Held as an exception_ptr, the error keeps its type, so the catch below can read its code and
    // message.
    system.startError = std::make_exception_ptr(PlatformError(CaptureStreamErrors::domain, 7, "declined"));
    SerialQueue queue("Velkor.test");
    auto stream = system.makeStream(ContentFilter::display(FakeCaptureSystem::makeDisplay(1, 64, 64)), {}, {});
    try {
        stream->startCapture();
        FAIL() << "start should fail";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), 7);
        EXPECT_STREQ(error.what(), "declined");
    }
    EXPECT_FALSE(system.lastStream()->isRunning());
}
