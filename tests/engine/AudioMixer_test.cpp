/*
 * Drives AudioMixer with a manual clock and constant-valued audio, and checks what it reports,
 * mixes and writes. The fixture's feed places microphone or system frames at exact positions,
 * runUntil moves the clock and ticks, and the callbacks collect levels and mixed buffers. The mix
 * runs 9,600 frames (200 ms) behind the clock, so a frame at position p is mixed once the clock
 * has passed p + 9,600. The first tick mixes nothing and only sets the starting position, so tests
 * tick once before they expect output.
 */
#include "engine/AudioMixer.h"
#include "engine/WavTrack.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/ManualMediaClock.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The clock's first position, in 48 kHz frames. It is far enough above zero for the mix to start
// 9,600 frames earlier at a positive position.
constexpr int64_t start = 1'000'000;

struct Mixed {
    AudioBufferPtr buffer;
    double time;
};

class AudioMixerTest : public ::testing::Test {
protected:
    // The clock is shared with the mixer, so advancing it here is what the next tick sees.
    AudioMixerTest()
        : clock(std::make_shared<ManualMediaClock>(start))
        , mixer([this](ChannelLevel mic, ChannelLevel sys) { levels.push_back({ mic, sys }); },
                [this](AudioBufferPtr buffer, double time) { mixed.push_back({ std::move(buffer), time }); }, clock)
    {
    }

    // count frames of constant left/right values at position at, 48 kHz float planar.
    void feed(bool isSystem, int64_t at, int64_t count, float left, float right, uint32_t channels = 2)
    {
        AudioSample sample;
        AudioFormat format;
        format.sampleRate = 48'000;
        format.channelCount = channels;
        format.formatFlags = AudioFormat::isFloat | AudioFormat::isNonInterleaved;
        format.bitsPerChannel = 32;
        sample.format = format;
        sample.frameCount = count;
        sample.presentationTime = MediaTime { at, 48'000 };
        std::vector<float> l(static_cast<size_t>(count), left), r(static_cast<size_t>(count), right);
        sample.buffers.emplace_back(count * sizeof(float));
        std::memcpy(sample.buffers.back().data(), l.data(), l.size() * sizeof(float));
        if (channels > 1) {
            sample.buffers.emplace_back(count * sizeof(float));
            std::memcpy(sample.buffers.back().data(), r.data(), r.size() * sizeof(float));
        }
        mixer.ingest(sample, isSystem);
    }

    // Ticks every 10 ms until the clock stands at position.
    void runUntil(int64_t position)
    {
        while (clock->position() < position) {
            clock->advance(std::min<int64_t>(480, position - clock->position()));
            mixer.tick();
        }
    }

    // Also replaces writer, which is null until the first call. Without a microphone the session
    // gets an empty path for it.
    RecordingSessionRef makeSession(bool withMicrophone = true)
    {
        writer = std::make_shared<FakeMovieWriter>(dir.filePath("movie.mov"));
        std::optional<FilePath> mic;
        if (withMicrophone)
            mic = dir.filePath("mic.wav");
        return std::make_shared<RecordingSession>(dir.path(), dir.filePath("movie.mov"), mic, dir.filePath("sys.wav"),
                                                  1920, 1080, clock, FakeMovieWriter::factoryFor(writer));
    }

    // Takes 94 bytes off the file size, then counts 4 bytes per channel in each frame. The channel
    // count must match the file's, or the result is off by that factor.
    static int64_t wavFrames(const QString& path, int channels)
    {
        return (QFileInfo(path).size() - 94) / (4 * channels);
    }

    int64_t mixedFrames() const
    {
        int64_t total = 0;
        for (const auto& m : mixed)
            total += m.buffer->frameCount();
        return total;
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualMediaClock> clock;
    std::vector<std::pair<ChannelLevel, ChannelLevel>> levels;
    std::vector<Mixed> mixed;
    std::shared_ptr<FakeMovieWriter> writer;
    // Declared last because its callbacks write to levels and mixed: those exist before it and are
    // destroyed after it.
    AudioMixer mixer;
};

}

TEST_F(AudioMixerTest, FirstTickOnlyPlacesTheMixThenTicksFollowTheClock200msBehind)
{
    mixer.tick();
    // 1,000,000 - 9,600 = 990,400.
    EXPECT_EQ(mixer.mixPosition(), start - 9'600);
    clock->advance(480);
    mixer.tick();
    EXPECT_EQ(mixer.mixPosition(), start + 480 - 9'600);
    // A clock that did not move mixes nothing.
    mixer.tick();
    EXPECT_EQ(mixer.mixPosition(), start + 480 - 9'600);
}

TEST_F(AudioMixerTest, LevelsAreRawPeaksEveryFourthTickClampedAtOne)
{
    // The 4,800 frames start where the mix starts and outlast the four ticks of 480 before the
    // first report.
    feed(false, start - 9'600, 4'800, 0.25f, -0.5f);
    feed(true, start - 9'600, 4'800, 1.5f, 0.6f);
    mixer.tick();
    runUntil(start + 3 * 480);
    EXPECT_TRUE(levels.empty());
    runUntil(start + 4 * 480);
    ASSERT_EQ(levels.size(), 1u);
    // Before the limiter: 0.6 stays 0.6 although the sum is limited.
    EXPECT_EQ(levels[0].first, (ChannelLevel { 0.25f, 0.5f }));
    EXPECT_EQ(levels[0].second, (ChannelLevel { 1.0f, 0.6f }));
    // The peaks start afresh after each report: silence follows.
    runUntil(start + 8'000);
    // The fed audio ended at start - 4,800. By now the mix has reached start + 1,920, so the last
    // report covers silence alone.
    runUntil(start + 9'600 + 4 * 480);
    EXPECT_EQ(levels.back().first, (ChannelLevel { 0, 0 }));
}

TEST_F(AudioMixerTest, LimiterLandsTheLoudestFrameOnTheCeilingAndReleasesSlowly)
{
    auto session = makeSession();
    // Time zero at the mix's first position means that recording starts with the first mixed
    // frame.
    session->t0Pos = start - 9'600;
    mixer.attach(session);
    // 0.6 + 0.6 for a stretch, then one more loud frame after a quiet second.
    feed(false, start - 9'600, 480, 0.6f, 0.6f);
    feed(true, start - 9'600, 480, 0.6f, -0.6f);
    mixer.tick();
    runUntil(start + 480);
    ASSERT_EQ(mixed.size(), 1u);
    const AudioBuffer& loud = *mixed.front().buffer;
    // The left sum is 1.2, so the gain becomes 0.98 / 1.2, about 0.817. The right channel cancels
    // to 0.
    EXPECT_NEAR(loud.channel(0)[0], 0.98f, 1e-6f);
    EXPECT_NEAR(loud.channel(1)[0], 0.0f, 1e-6f);
    // Each frame is pulled back onto the ceiling; the release in between lets
    // it rise by a hair at most.
    for (int i = 0; i < 480; ++i) {
        ASSERT_GE(loud.channel(0)[i], 0.98f - 1e-6f) << i;
        // The release adds at most 1.2 * 0.183 * 0.0002, about 0.00004, before the next frame is
        // limited again.
        ASSERT_LE(loud.channel(0)[i], 0.98f + 1e-4f) << i;
    }

    feed(false, start + 48'000, 1, 0.6f, 0.6f);
    feed(true, start + 48'000, 1, 0.6f, 0.6f);
    // The ticks stay on multiples of 480 from start, so the last one covers start + 48,000 to
    // start + 48,480 and the spike is its frame 0.
    runUntil(start + 48'000 + 9'600 + 480);
    const AudioBuffer& spike = *mixed.back().buffer;
    EXPECT_NEAR(spike.channel(0)[0], 0.98f, 1e-6f);
    // Released for the 479 frames after it: 0.02 % of the distance to 1 per frame.
    const double g = 0.98 / 1.2;
    // The gap to 1 shrinks from about 0.183 to 0.167 over the 479 frames, which leaves a gain near
    // 0.833.
    EXPECT_NEAR(mixer.limiterGain(), 1 - (1 - g) * std::pow(1 - 0.0002, 479), 1e-5);
    EXPECT_NEAR(spike.channel(0)[479], 0.0f, 1e-6f);
}

// After a long stall the mixer doesn't catch up. It skips to 1,024 frames before its target, mixes
// those and goes on from there.
TEST_F(AudioMixerTest, AStallOfSixSecondsMixesOnlyTheLastChunk)
{
    auto session = makeSession();
    session->t0Pos = start;
    mixer.attach(session);
    mixer.tick();
    clock->advance(6 * 48'000);
    mixer.tick();
    EXPECT_EQ(mixer.mixPosition(), start + 6 * 48'000 - 9'600);
    EXPECT_EQ(mixedFrames(), 1'024);
    // Time zero is the clock's start: the one chunk mixed ends at the target.
    EXPECT_DOUBLE_EQ(mixed.front().time, (6.0 * 48'000 - 9'600 - 1'024) / 48'000.0);
}

TEST_F(AudioMixerTest, StopIsSampleExactInBothFilesAndTheMix)
{
    auto session = makeSession();
    // The odd offsets put both time zero and the stop inside a tick's 480 frames, so the first and
    // last buffers must be cut.
    const int64_t t0 = start + 1'234;
    const int64_t stop = t0 + 48'000 + 77;
    mixer.tick();
    mixer.attach(session);
    // The first screen frame fixes time zero while the mix is under way.
    runUntil(start + 10'000);
    // The mix stands at start + 400, still before t0, so no frame of the recording has been passed
    // yet.
    session->t0Pos = t0;
    // Audio goes on past the stop, so the cut must come from the stop position and not from a
    // source running dry.
    for (int64_t p = start - 9'600; p < stop + 20'000; p += 480) {
        feed(false, p, 480, 0.1f, 0.1f, 1);
        feed(true, p, 480, 0.2f, -0.2f);
    }
    runUntil(stop);
    session->stopPos = stop;
    bool completed = false;
    // Completion waits until the delayed mix reaches the stop, which happens when the clock is at
    // stop + 9,600.
    mixer.stopMixing(stop, [&] { completed = true; });
    EXPECT_FALSE(completed);
    runUntil(stop + 9'600 - 1);
    EXPECT_FALSE(completed);
    runUntil(stop + 9'600);
    ASSERT_TRUE(completed);
    EXPECT_EQ(mixer.session(), nullptr);
    EXPECT_EQ(session->micTrack, nullptr);
    EXPECT_FALSE(session->audioError());

    // The sizes are read from disk, so this comes after completion, when the session has let go of
    // its tracks.
    EXPECT_EQ(wavFrames(dir.filePath("mic.wav"), 1), stop - t0);
    EXPECT_EQ(wavFrames(dir.filePath("sys.wav"), 2), stop - t0);
    EXPECT_EQ(mixedFrames(), stop - t0);
    EXPECT_DOUBLE_EQ(mixed.front().time, 0.0);
    const Mixed& last = mixed.back();
    // Start plus length of the last buffer gives 48,077 frames, so the mix ends on the same frame
    // as both files.
    EXPECT_EQ(std::llround(last.time * 48'000) + last.buffer->frameCount(), stop - t0);
    // Later ticks mix on without writing.
    runUntil(stop + 20'000);
    EXPECT_EQ(mixedFrames(), stop - t0);
}

TEST_F(AudioMixerTest, NothingIsWrittenBeforeTimeZero)
{
    // t0Pos is left unset here, and a full second of ticks must not open the tracks.
    auto session = makeSession();
    mixer.tick();
    mixer.attach(session);
    runUntil(start + 48'000);
    EXPECT_TRUE(mixed.empty());
    EXPECT_FALSE(session->tracksOpened);
}

// The microphone file gets the channel count seen before the tracks open, or one channel if
// nothing has arrived. It then stays fixed, whatever the source sends later.
TEST_F(AudioMixerTest, MicrophoneChannelsAreFixedWhenTheTracksOpen)
{
    struct Case {
        uint32_t channelsBefore;
        int expectedMicChannels;
    };
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 } }) {
        auto clockHere = std::make_shared<ManualMediaClock>(start);
        // Each case needs a mixer that has seen no microphone audio, so the fixture's own is not
        // used. The empty callbacks drop levels and mixed buffers.
        AudioMixer here({}, {}, clockHere);
        QTemporaryDir folder;
        auto movie = std::make_shared<FakeMovieWriter>();
        auto session = std::make_shared<RecordingSession>(folder.path(), folder.filePath("m.mov"),
                                                          folder.filePath("mic.wav"), folder.filePath("sys.wav"), 640,
                                                          480, clockHere, FakeMovieWriter::factoryFor(movie));
        if (c.channelsBefore > 0) {
            AudioSample sample;
            sample.format = AudioFormat { true, 48'000, c.channelsBefore, AudioFormat::isFloat, 32 };
            sample.frameCount = 1;
            sample.presentationTime = MediaTime { start, 48'000 };
            // One interleaved float frame of zeros; the channel count is what matters here, not
            // the sound.
            sample.buffers.emplace_back(4 * c.channelsBefore);
            here.ingest(sample, false);
        }
        session->t0Pos = start - 9'600;
        here.attach(session);
        // This tick places the mix at time zero; the next one, 480 frames on, opens the tracks.
        here.tick();
        clockHere->advance(480);
        here.tick();
        ASSERT_TRUE(session->micTrack) << c.channelsBefore;
        EXPECT_EQ(session->micTrack->channels(), c.expectedMicChannels) << c.channelsBefore;
        // A later buffer with another channel count changes nothing.
        AudioSample stereo;
        stereo.format = AudioFormat { true, 48'000, 2, AudioFormat::isFloat, 32 };
        stereo.frameCount = 1;
        stereo.presentationTime = MediaTime { start, 48'000 };
        stereo.buffers.emplace_back(8);
        here.ingest(stereo, false);
        clockHere->advance(480);
        here.tick();
        EXPECT_EQ(session->micTrack->channels(), c.expectedMicChannels) << c.channelsBefore;
        // The folder is destroyed before the mixer, which still has the session attached, so the
        // files are closed by hand first.
        session->closeTracks();
    }
}
