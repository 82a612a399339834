/*
 * Feeds hand-made audio buffers into AudioFeed and checks the start times, mixed-down samples and
 * frame counts that arrive in its SpeechInputStream. A fake converter copies samples and logs its
 * use, so the feed's own arithmetic shows without resampling; the last test runs the real
 * converter. Reading back with drain() finishes the stream, so each test appends everything first.
 */
#include "services/AudioFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr SpeechAudioFormat float48k { 48000, SpeechAudioFormat::Sample::float32 };

// Copies its input unchanged, and records how it was made and used.
struct ConverterLog {
    std::vector<double> madeForRates;
    std::vector<int64_t> capacities;
};

// Holds a reference to the log, which therefore has to outlive the converter. At most the stated
// capacity is copied, so a capacity that is too small shows up as a short buffer.
class CopyingConverter final : public AudioConverter {
public:
    explicit CopyingConverter(ConverterLog& log)
        : m_log(log)
    {
    }
    bool convert(const float* input, int64_t frames, int64_t capacity, SpeechAudioBuffer& output) override
    {
        m_log.capacities.push_back(capacity);
        output.floats.assign(input, input + std::min(frames, capacity));
        return true;
    }

private:
    ConverterLog& m_log;
};

class AudioFeedTest : public ::testing::Test {
protected:
    ConverterLog log;
    std::shared_ptr<SpeechInputStream> stream = std::make_shared<SpeechInputStream>();

    // The factory captures this fixture, so a feed must not outlive it. Each call logs the input
    // rate, which lets tests count how often a converter is made.
    AudioFeed makeFeed(SpeechAudioFormat format = float48k)
    {
        return AudioFeed(format, stream, [this](double rate, SpeechAudioFormat) {
            log.madeForRates.push_back(rate);
            return std::make_unique<CopyingConverter>(log);
        });
    }

    // Every input waiting in the stream.
    std::vector<SpeechInput> drain()
    {
        stream->finish();
        std::vector<SpeechInput> out;
        while (auto input = stream->next())
            out.push_back(std::move(*input));
        return out;
    }
};

std::vector<float> frames(int64_t n, float value = 0.25f)
{
    return std::vector<float>(static_cast<size_t>(n), value);
}

// One-channel interleaved input. It points into the vector without copying, so the vector has to
// live until append() returns; a temporary in the same expression does.
AudioFeed::Input mono(const std::vector<float>& samples, double rate = 48000)
{
    return { nullptr, samples.data(), static_cast<int64_t>(samples.size()), 1, rate };
}

// The feed counts samples instead of following each time stamp: small differences are ignored and
// larger ones move the count. Times are in seconds, and each block of 480 samples is 0.01 s at 48
// kHz.
TEST_F(AudioFeedTest, KeepsTheCountThroughJitterAndFollowsRealJumps)
{
    AudioFeed feed = makeFeed();
    const auto block = frames(480);
    // After four blocks the count is 73920, or 1.54 s. A time of 1.74 is 0.2 s ahead, beyond the
    // 0.1 s tolerance, so the start becomes 1.74 × 48000 = 83520.
    struct Step {
        double time;
        int64_t expectedStart;
    } steps[] = {
        { 1.5, 72000 }, // the first buffer fixes the count
        { 1.509, 72480 }, // 0.001 s off: follows on
        { 1.52 + 0.1, 72960 }, // exactly 0.1 s ahead still follows on
        { 1.53 - 0.1, 73440 }, // as does 0.1 s behind
        { 1.74, 83520 }, // 0.2 s past the count: jumps
        { -3.0, 0 }, // a jump before zero is clamped
    };
    for (const Step& step : steps)
        feed.append(mono(block), step.time);
    const auto inputs = drain();
    ASSERT_EQ(inputs.size(), std::size(steps));
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].start, (MediaTime { steps[i].expectedStart, 48000 })) << "step " << i;
        EXPECT_EQ(inputs[i].buffer.frameCount(), 480);
    }
    EXPECT_EQ(feed.nextSample(), 480);
}

TEST_F(AudioFeedTest, NegativeFirstTimeStartsAtZero)
{
    AudioFeed feed = makeFeed();
    feed.append(mono(frames(10)), -0.5);
    EXPECT_EQ(drain().at(0).start, (MediaTime { 0, 48000 }));
}

TEST_F(AudioFeedTest, MixesAnyLayoutDownToTheChannelMean)
{
    AudioFeed feed = makeFeed();
    // Six channels, two frames; channel j of frame i holds (i + 1) * (j + 1).
    std::vector<std::vector<float>> planar(6);
    std::vector<float> interleaved;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 6; ++j) {
            planar[static_cast<size_t>(j)].push_back(static_cast<float>((i + 1) * (j + 1)));
            interleaved.push_back(static_cast<float>((i + 1) * (j + 1)));
        }
    const float* channels[6];
    for (int j = 0; j < 6; ++j)
        channels[j] = planar[static_cast<size_t>(j)].data();
    feed.append(AudioFeed::Input { channels, nullptr, 2, 6, 48000 }, 0);
    feed.append(AudioFeed::Input { nullptr, interleaved.data(), 2, 6, 48000 }, 0);
    const auto inputs = drain();
    ASSERT_EQ(inputs.size(), 2u);
    // The six channels sum to 21 and 42, so the means are 3.5 and 7. The comparison is exact, so
    // the expected values are formed by multiplying with the float reciprocal, not by dividing.
    const float scale = 1.0f / 6.0f;
    EXPECT_EQ(inputs[0].buffer.floats, (std::vector<float> { 21.0f * scale, 42.0f * scale }));
    EXPECT_EQ(inputs[1].buffer.floats, inputs[0].buffer.floats);
}

TEST_F(AudioFeedTest, MixerBuffersAreReadAsStereo)
{
    AudioFeed feed = makeFeed();
    AudioBuffer buffer(3);
    for (int i = 0; i < 3; ++i) {
        buffer.channel(0)[i] = 1.0f;
        buffer.channel(1)[i] = static_cast<float>(i);
    }
    feed.append(buffer, 2.0);
    const auto inputs = drain();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].start, (MediaTime { 96000, 48000 }));
    EXPECT_EQ(inputs[0].buffer.floats, (std::vector<float> { 0.5f, 1.0f, 1.5f }));
}

TEST_F(AudioFeedTest, CapacityAllowsForTheRateChangePlusMargin)
{
    AudioFeed feed = makeFeed({ 16000, SpeechAudioFormat::Sample::float32 });
    feed.append(mono(frames(1024)), 0);
    // At a third of the input rate 1024 frames become 341.33, which rounds up to 342; 64 more are
    // the margin.
    EXPECT_EQ(log.capacities, std::vector<int64_t> { 342 + 64 });
}

// The count is in output samples, so a changed input rate does not disturb it: two blocks of 480
// put the third at 960, or 0.02 s. The two blocks of equal rate share one converter.
TEST_F(AudioFeedTest, NewInputRateMakesANewConverterAndKeepsTheCount)
{
    AudioFeed feed = makeFeed();
    feed.append(mono(frames(480)), 0);
    feed.append(mono(frames(480)), 0.01);
    feed.append(mono(frames(441), 44100), 0.02);
    EXPECT_EQ(log.madeForRates, (std::vector<double> { 48000, 44100 }));
    const auto inputs = drain();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[2].start, (MediaTime { 960, 48000 }));
}

// Covers no frames, no channels, missing interleaved data, a null planar channel, unusable rates
// and non-finite times. The empty log shows that each is refused before a converter is requested,
// and the count stays at 0.
TEST_F(AudioFeedTest, UnusableBuffersAreDroppedBeforeAnythingDividesByTheirRate)
{
    AudioFeed feed = makeFeed();
    const auto block = frames(480);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    feed.append(mono({}), 0);
    feed.append(AudioFeed::Input { nullptr, block.data(), 480, 0, 48000 }, 0);
    feed.append(AudioFeed::Input { nullptr, nullptr, 480, 1, 48000 }, 0);
    const float* missing[1] = { nullptr };
    feed.append(AudioFeed::Input { missing, nullptr, 480, 1, 48000 }, 0);
    for (double rate : { 0.0, -48000.0, nan, inf })
        feed.append(mono(block, rate), 0);
    for (double time : { nan, inf })
        feed.append(mono(block), time);
    EXPECT_TRUE(log.madeForRates.empty());
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(feed.nextSample(), 0);
}

// Even with a valid time of 1.0 the count stays at 0, so a dropped buffer does not fix the start.
TEST_F(AudioFeedTest, ConverterThatCannotBeMadeDropsTheBuffer)
{
    AudioFeed feed(float48k, stream, [](double, SpeechAudioFormat) { return std::unique_ptr<AudioConverter>(); });
    feed.append(mono(frames(480)), 1.0);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(feed.nextSample(), 0);
}

TEST_F(AudioFeedTest, ResamplesTo16kHzIntegersWithTheRealConverter)
{
    AudioFeed feed(SpeechAudioFormat { 16000, SpeechAudioFormat::Sample::int16 }, stream);
    // A 440 Hz tone at half scale, in 10 ms buffers.
    int64_t written = 0;
    // The counter written runs on across the buffers, so the sine has no break at their borders.
    for (int b = 0; b < 50; ++b) {
        std::vector<float> block(480);
        for (auto& s : block)
            s = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(written++) / 48000));
        feed.append(mono(block), b * 0.01);
    }
    const auto inputs = drain();
    ASSERT_FALSE(inputs.empty());
    int64_t next = 0;
    int16_t peak = 0;
    for (const auto& input : inputs) {
        EXPECT_EQ(input.buffer.format.sample, SpeechAudioFormat::Sample::int16);
        EXPECT_EQ(input.start, (MediaTime { next, 16000 }));
        next += input.buffer.frameCount();
        for (int16_t s : input.buffer.ints)
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    }
    // 50 buffers of 480 frames make 8000 at 16 kHz; the slack allows for frames the resampler
    // still holds back. Half scale is 0.5 × 32768 = 16384.
    EXPECT_NEAR(static_cast<double>(next), 50 * 160, 64);
    EXPECT_NEAR(peak, 16384, 600);
}

}
