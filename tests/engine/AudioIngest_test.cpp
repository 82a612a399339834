/*
 * Feeds hand-built audio buffers through AudioIngest into a SourceFIFO and checks which frames
 * arrive, at which 48 kHz positions and with which values. The helpers turn typed numbers into raw
 * bytes, wrap them in a timed AudioSample and read single frames back. The ingest object and the
 * FIFO carry state from one buffer to the next (clock offset, resampler phase, write position), so
 * a test that needs a clean start makes a new pair, while the continuity tests keep one pair for
 * all their buffers.
 */
#include "engine/AudioIngest.h"
#include "fakes/ManualMediaClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Copies the values' memory as it stands, in the machine's own byte order, so T must be trivially
// copyable. Naming T at the call, as in bytesOf<int16_t>, lets a braced list become the wanted
// sample type.
template <class T>
std::vector<std::byte> bytesOf(const std::vector<T>& values)
{
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The time is given in units of 1/48,000 s whatever the format's rate, so it compares directly
// with FIFO positions. Nothing here checks that frames and buffers agree, which lets a case
// describe a malformed sample.
AudioSample sampleOf(AudioFormat format, int64_t frames, int64_t position48k,
                     std::vector<std::vector<std::byte>> buffers)
{
    AudioSample sample;
    sample.format = format;
    sample.frameCount = frames;
    sample.presentationTime = MediaTime { position48k, 48'000 };
    sample.buffers = std::move(buffers);
    return sample;
}

// Flags of 0 describe interleaved integer samples; floatFlag and planar are added to them as
// needed. The other fields keep their defaults, and the case that is not linear PCM changes its
// flag afterwards.
AudioFormat formatOf(double rate, uint32_t channels, uint32_t flags, uint32_t bits)
{
    AudioFormat format;
    format.sampleRate = rate;
    format.channelCount = channels;
    format.formatFlags = flags;
    format.bitsPerChannel = bits;
    return format;
}

// The position is absolute, on the same scale as writePos and validStart, not an offset from the
// oldest frame held.
std::pair<float, float> frameAt(const SourceFIFO& fifo, int64_t position)
{
    float l = 0, r = 0;
    fifo.read(&l, &r, 1, position);
    return { l, r };
}

constexpr uint32_t floatFlag = AudioFormat::isFloat;
constexpr uint32_t planar = AudioFormat::isNonInterleaved;

}

// Two outcomes are kept apart: a false return for a sample turned away as a whole, and a true
// return with no frames held for a layout that cannot be converted. A caller therefore can't take
// true to mean that audio was stored.
TEST(AudioIngest, ConvertsEverySupportedLayoutAndDropsTheRest)
{
    struct Case {
        const char* name;
        AudioSample sample;
        bool accepted;
        int64_t held; // frames in the FIFO afterwards
        float left, right; // first frame
    };
    // Building the list in a lambda called at once lets the last cases alter a valid sample step
    // by step while the finished list stays const.
    const std::vector<Case> cases = [] {
        std::vector<Case> c;
        // Full scale is 32,768, so 16384 becomes 0.5, and the single channel is copied to both
        // sides.
        c.push_back({ "s16 mono", sampleOf(formatOf(48000, 1, 0, 16), 2, 0, { bytesOf<int16_t>({ 16384, -32768 }) }),
                      true, 2, 0.5f, 0.5f });
        // Here full scale is 2^31: 2^30 gives 0.5 and -(2^29) gives -0.25.
        c.push_back({ "s32 stereo interleaved",
                      sampleOf(formatOf(48000, 2, 0, 32), 1, 0, { bytesOf<int32_t>({ 1 << 30, -(1 << 29) }) }), true, 1,
                      0.5f, -0.25f });
        c.push_back({ "f32 stereo planar",
                      sampleOf(formatOf(48000, 2, floatFlag | planar, 32), 2, 0,
                               { bytesOf<float>({ 0.1f, 0.2f }), bytesOf<float>({ -0.1f, -0.2f }) }),
                      true, 2, 0.1f, -0.1f });
        c.push_back({ "f64 stereo interleaved, third channel ignored",
                      sampleOf(formatOf(48000, 3, floatFlag, 64), 1, 0, { bytesOf<double>({ 0.75, -0.5, 9.0 }) }), true,
                      1, 0.75f, -0.5f });
        // An empty buffer counts as present but silent. Leaving it out altogether, as in the case
        // with one buffer below, stores nothing.
        c.push_back({ "planar stereo with an empty second buffer reads silence there",
                      sampleOf(formatOf(48000, 2, floatFlag | planar, 32), 1, 0, { bytesOf<float>({ 0.3f }), {} }),
                      true, 1, 0.3f, 0.0f });
        c.push_back({ "s24 refused", sampleOf(formatOf(48000, 1, 0, 24), 1, 0, { std::vector<std::byte>(3) }), true, 0,
                      0, 0 });
        c.push_back({ "u8 refused", sampleOf(formatOf(48000, 1, 0, 8), 1, 0, { std::vector<std::byte>(1) }), true, 0,
                      0, 0 });
        c.push_back({ "planar stereo with one buffer",
                      sampleOf(formatOf(48000, 2, floatFlag | planar, 32), 1, 0, { bytesOf<float>({ 0.3f }) }), true, 0,
                      0, 0 });
        // Four stereo float frames need 32 bytes and the buffer has 12. None of it is stored, not
        // even the one whole frame.
        c.push_back({ "buffer shorter than its frames",
                      sampleOf(formatOf(48000, 2, floatFlag, 32), 4, 0, { bytesOf<float>({ 0.1f, 0.1f, 0.2f }) }), true,
                      0, 0, 0 });
        c.push_back({ "no frames", sampleOf(formatOf(48000, 1, floatFlag, 32), 0, 0, { bytesOf<float>({ 0.1f }) }),
                      false, 0, 0, 0 });
        c.push_back({ "rate 0", sampleOf(formatOf(0, 1, floatFlag, 32), 1, 0, { bytesOf<float>({ 0.1f }) }), false, 0,
                      0, 0 });
        c.push_back({ "no channels", sampleOf(formatOf(48000, 0, floatFlag, 32), 1, 0, { bytesOf<float>({ 0.1f }) }),
                      false, 0, 0, 0 });
        c.push_back({ "seventeen buffers",
                      sampleOf(formatOf(48000, 1, floatFlag | planar, 32), 1, 0,
                               std::vector<std::vector<std::byte>>(17, bytesOf<float>({ 0.1f }))),
                      false, 0, 0, 0 });
        auto notPCM = sampleOf(formatOf(48000, 1, floatFlag, 32), 1, 0, { bytesOf<float>({ 0.1f }) });
        notPCM.format->linearPCM = false;
        c.push_back({ "not linear PCM", notPCM, false, 0, 0, 0 });
        auto untimed = sampleOf(formatOf(48000, 1, floatFlag, 32), 1, 0, { bytesOf<float>({ 0.1f }) });
        untimed.presentationTime.reset();
        c.push_back({ "no time", untimed, false, 0, 0, 0 });
        auto notReady = sampleOf(formatOf(48000, 1, floatFlag, 32), 1, 0, { bytesOf<float>({ 0.1f }) });
        notReady.dataReady = false;
        c.push_back({ "data not ready", notReady, false, 0, 0, 0 });
        return c;
    }();
    // With the clock and the sample times both at 0 no offset is applied, so the first frame lies
    // at position 0.
    const ManualMediaClock clock(0);
    for (const auto& c : cases) {
        // A new pair for each case keeps one sample's timing and resampler state out of the next.
        AudioIngest ingest;
        SourceFIFO fifo;
        EXPECT_EQ(ingest.ingest(c.sample, fifo, clock), c.accepted) << c.name;
        EXPECT_EQ(fifo.writePos() - fifo.validStart(), c.held) << c.name;
        if (c.held > 0) {
            const auto [l, r] = frameAt(fifo, 0);
            EXPECT_FLOAT_EQ(l, c.left) << c.name;
            EXPECT_FLOAT_EQ(r, c.right) << c.name;
        }
    }
}

// The resampler must carry its fractional position and last input frame over a chunk border. The
// chunk sizes include 1 and 7 frames, where nearly all the output depends on that carried state.
TEST(AudioIngest, ChunkedResamplingEqualsOneShot)
{
    std::vector<float> ramp(10'000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sin(static_cast<float>(i) * 0.01f);
    // Input frames per output frame, 0.91875. 10,000 frames thus give about 10,884, which fits the
    // 20,000 reserved, and the largest chunk gives about 4,849 of the 8,000 in out.
    const double step = 44'100.0 / 48'000.0;
    std::vector<float> whole(20'000), wholeR(20'000);
    SourceFIFO::Resampler one;
    const int64_t n = AudioIngest::resampleChunk(one, ramp.data(), ramp.data(), 10'000, step, whole.data(),
                                                 wholeR.data(), 32'768);

    SourceFIFO::Resampler chunked;
    std::vector<float> parts, out(8'000), outR(8'000);
    size_t start = 0;
    for (size_t size : { 441u, 1000u, 1u, 4096u, 7u, 4455u }) {
        const int64_t m = AudioIngest::resampleChunk(chunked, ramp.data() + start, ramp.data() + start,
                                                     static_cast<int64_t>(size), step, out.data(), outR.data(), 32'768);
        parts.insert(parts.end(), out.begin(), out.begin() + m);
        start += size;
    }
    ASSERT_EQ(start, ramp.size());
    // Equal counts come first, since the loop below indexes parts up to n.
    ASSERT_EQ(static_cast<int64_t>(parts.size()), n);
    for (int64_t j = 0; j < n; ++j)
        ASSERT_NEAR(parts[static_cast<size_t>(j)], whole[static_cast<size_t>(j)], 1e-5) << j;
}

TEST(AudioIngest, A44kSourceIsContinuousAt48k)
{
    const ManualMediaClock clock(0);
    AudioIngest ingest;
    SourceFIFO fifo;
    // 100 buffers of 10 ms at 44.1 kHz of a slow ramp, timed as the source's clock says.
    int64_t input = 0;
    for (int b = 0; b < 100; ++b) {
        std::vector<float> samples(441);
        for (auto& s : samples)
            s = static_cast<float>(input++) * 1e-5f;
        // 441 frames at 44.1 kHz last 10 ms, so buffer b starts at b * 480.
        const int64_t pts = std::llround(static_cast<double>(b) * 441 / 44'100.0 * 48'000);
        ASSERT_TRUE(ingest.ingest(sampleOf(formatOf(44'100, 1, floatFlag, 32), 441, pts, { bytesOf(samples) }), fifo, clock));
        if (b == 0) {
            EXPECT_NEAR(fifo.writePos(), 480, 1);
        }
    }
    EXPECT_EQ(fifo.validStart(), 0);
    EXPECT_NEAR(fifo.writePos(), 48'000, 2);
    // Every output frame moves on by 44.1/48 of an input frame: no gap, no repeat
    // (a gap or a repeat would show as a step of 0 or of about 2).
    float previous = frameAt(fifo, 0).first;
    // Multiplying by 1e5 turns the ramp back into input frames, so the expected step is 0.91875.
    // Near the ramp's top of 0.441 a float is exact to about 0.003 of a frame, well inside the
    // tolerance of 0.05.
    for (int64_t p = 1; p < fifo.writePos() - 1; ++p) {
        const float value = frameAt(fifo, p).first;
        ASSERT_NEAR((value - previous) * 1e5, 44'100.0 / 48'000.0, 0.05) << p;
        previous = value;
    }
}

// The first buffer decides the offset between the source's clock and ours. If it is more than a
// second away, its end is moved to the clock's present; at up to a second its own times are kept.
TEST(AudioIngest, FirstBufferFarFromTheClockEndsAtItsPresent)
{
    std::vector<float> samples(480, 0.5f);
    struct Case {
        int64_t clockAt;
        int64_t pts;
        int64_t expectedEnd;
    };
    // In the last case the buffer is exactly 48,000 frames behind, which still counts as within a
    // second, so it ends at 952,480.
    const Case cases[] = {
        { 10'000'000, 0, 10'000'000 }, // a source with its own epoch
        { 0, 10'000'000, 0 }, // ahead of the clock
        { 1'000'000, 1'000'000 - 48'000, 1'000'000 - 48'000 + 480 }, // within a second: own times
    };
    for (const auto& c : cases) {
        ManualMediaClock clock(c.clockAt);
        AudioIngest ingest;
        SourceFIFO fifo;
        ingest.ingest(sampleOf(formatOf(48'000, 1, floatFlag, 32), 480, c.pts, { bytesOf(samples) }), fifo, clock);
        EXPECT_EQ(fifo.writePos(), c.expectedEnd) << c.pts;
        // The offset holds for the source's later buffers, wherever the clock went.
        clock.advance(5'000'000);
        ingest.ingest(sampleOf(formatOf(48'000, 1, floatFlag, 32), 480, c.pts + 480, { bytesOf(samples) }), fifo,
                      clock);
        EXPECT_EQ(fifo.writePos(), c.expectedEnd + 480) << c.pts;
    }
}

TEST(AudioIngest, RateChangeRestartsTheResampler)
{
    const ManualMediaClock clock(0);
    AudioIngest ingest;
    SourceFIFO fifo;
    std::vector<float> first(441, 0.25f);
    ingest.ingest(sampleOf(formatOf(44'100, 1, floatFlag, 32), 441, 0, { bytesOf(first) }), fifo, clock);
    // The first buffer has to leave a phase other than zero, or the restart would have nothing to
    // reset.
    EXPECT_NE(fifo.resampler.t, 0.0);
    std::vector<float> second(320, 0.75f);
    // Timing the second buffer at the write position makes it follow on directly, so its first
    // frame is found at this position.
    const int64_t at = fifo.writePos();
    ingest.ingest(sampleOf(formatOf(32'000, 1, floatFlag, 32), 320, at, { bytesOf(second) }), fifo, clock);
    EXPECT_EQ(fifo.resampler.lastInputRate, 32'000.0);
    // Not a blend with the previous rate's last frame: the buffer's own first frame.
    EXPECT_EQ(frameAt(fifo, at).first, 0.75f);
    // 320 frames at 32 kHz are 10 ms, or 480 frames at 48 kHz.
    EXPECT_NEAR(fifo.writePos(), at + 480, 1);
}

TEST(AudioIngest, VeryLowRatesNeverReadBeforeTheirInput)
{
    const ManualMediaClock clock(0);
    AudioIngest ingest;
    SourceFIFO fifo;
    // At 4 kHz one chunk of 4,096 frames would give 49,152 frames, more than one
    // chunk's output may hold; the rest of the chunk is dropped.
    std::vector<float> samples(3 * 4096, 0.5f);
    ASSERT_TRUE(ingest.ingest(sampleOf(formatOf(4'000, 1, floatFlag, 32), 3 * 4096, 0, { bytesOf(samples) }), fifo,
                              clock));
    // After output is cut short, the phase carried into the next chunk may lie at most one frame
    // before that chunk's start.
    EXPECT_GE(fifo.resampler.t, -1.0);
    EXPECT_EQ(frameAt(fifo, 100).first, 0.5f);
}
