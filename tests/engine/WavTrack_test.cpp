/*
 * Writes tracks into temporary folders and checks both what WavTrack reports and what lands on
 * disk. Writes carry an absolute frame position, so the cases cover late starts, overlaps and
 * gaps. Files are read back either raw, past the header, or through ffprobe, soxi and sox, which
 * must be installed where the tests run. Further tests cover a full file, a track dropped without
 * close(), a folder that is missing and the gap counters.
 */
#include "engine/WavTrack.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <memory>
#include <numeric>
#include <sys/resource.h>
#include <vector>

namespace {

// Offset of the first sample in the file. Both samplesOf() and the file size limit below count
// from it, so a change of the header's size must be made here too.
constexpr qint64 headerBytes = 94;

// Whole numbers up to 2^24 are exact in a float, so the tests can compare positions with plain
// equality.
std::vector<float> ramp(int64_t count, float start)
{
    std::vector<float> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), start);
    return values;
}

// The samples after the header, interleaved as in the file.
std::vector<float> samplesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // A file shorter than the header yields no samples, and the division below drops a trailing
    // partial sample. The size checks in the tests catch both.
    const QByteArray bytes = file.readAll().mid(headerBytes);
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Milliseconds. A missing program also fails here, but the expectation is not fatal, so the
    // caller goes on with whatever text was read.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}

TEST(WavTrack, PlacesEveryWriteAtItsPosition)
{
    QTemporaryDir dir;
    struct Step {
        int64_t at;
        int64_t count;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int64_t written;
        // Frames holding silence, as [from, to) ranges; every other frame holds
        // the ramp value of its own position.
        std::vector<std::pair<int64_t, int64_t>> silent;
    };
    // In the last case the second write covers 4000 to 8095. Its first 96 frames are already
    // written and are dropped, which leaves 8096 written. The third starts at 8192, so 96 silent
    // frames fill the space and the track ends at 8292.
    const Case cases[] = {
        { "first write late", { { 1000, 500 } }, 1500, { { 0, 1000 } } },
        { "overlap dropped", { { 0, 6000 }, { 5000, 2000 } }, 7000, {} },
        { "wholly before written", { { 0, 6000 }, { 100, 2000 } }, 6000, {} },
        { "gap over several blocks", { { 0, 10 }, { 10010, 5000 } }, 15010, { { 10, 10010 } } },
        { "partial overlap, then a gap", { { 0, 4096 }, { 4000, 4096 }, { 8192, 100 } }, 8292, { { 8096, 8192 } } },
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".wav");
        WavTrack track(path, 2);
        for (const auto& step : c.steps) {
            // Left holds the position, right its negative, so misplacement shows.
            const auto left = ramp(step.count, static_cast<float>(step.at));
            auto right = left;
            for (auto& v : right)
                v = -v;
            track.write(left.data(), right.data(), step.count, step.at);
        }
        EXPECT_EQ(track.written(), c.written) << c.name;
        track.close();
        // Read after close(), so a failure while closing counts as well.
        EXPECT_FALSE(track.error()) << c.name;
        const auto samples = samplesOf(path);
        // Fatal, because the loop below indexes by the expected count and would read past the end
        // of a shorter file.
        ASSERT_EQ(samples.size(), static_cast<size_t>(c.written) * 2) << c.name;
        for (int64_t frame = 0; frame < c.written; ++frame) {
            bool silent = false;
            for (const auto& [from, to] : c.silent)
                silent = silent || (frame >= from && frame < to);
            const float expected = silent ? 0.0f : static_cast<float>(frame);
            ASSERT_EQ(samples[static_cast<size_t>(frame) * 2], expected) << c.name << " frame " << frame;
            // For silence this compares with -0.0f, which equals 0.0f.
            ASSERT_EQ(samples[static_cast<size_t>(frame) * 2 + 1], -expected) << c.name << " frame " << frame;
        }
    }
}

TEST(WavTrack, MonoTrackTakesTheLeftSamplesOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mic.wav");
    WavTrack track(path, 1);
    // Starts at 1 so that the first sample differs from silence.
    const auto left = ramp(300, 1);
    // A mono track must accept a null right channel.
    track.write(left.data(), nullptr, 300, 0);
    track.close();
    const auto samples = samplesOf(path);
    ASSERT_EQ(samples.size(), 300u);
    EXPECT_EQ(samples.front(), 1.0f);
    EXPECT_EQ(samples.back(), 300.0f);
}

TEST(WavTrack, HeaderIsReadByOtherTools)
{
    QTemporaryDir dir;
    for (int channels : { 1, 2 }) {
        const QString path = dir.filePath(QStringLiteral("track%1.wav").arg(channels));
        WavTrack track(path, channels);
        std::vector<float> left(48000), right(48000);
        for (size_t i = 0; i < left.size(); ++i) {
            // Values run from 0 to 0.495, inside the full scale of 1, so no tool has cause to clip
            // them.
            left[i] = static_cast<float>(i % 100) / 200.0f;
            right[i] = -left[i];
        }
        // Starting at 24000 puts silence in front: 24000 + 48000 gives the 72000 frames expected
        // from each tool.
        track.write(left.data(), right.data(), 48000, 24000);
        track.close();

        const QString probe = run("ffprobe", { "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,duration_ts", "-of", "default=noprint_wrappers=1", path });
        // Compares the whole text, so the order in which ffprobe prints the entries matters too.
        EXPECT_EQ(probe, QStringLiteral("codec_name=pcm_f32le\nsample_rate=48000\nchannels=%1\nduration_ts=72000").arg(channels));
        EXPECT_EQ(run("soxi", { "-s", path }), QStringLiteral("72000"));
        EXPECT_EQ(run("soxi", { "-r", path }), QStringLiteral("48000"));
        EXPECT_EQ(run("soxi", { "-c", path }), QString::number(channels));
        // sox decodes the samples to the very values written.
        QProcess sox;
        sox.start("sox", { path, "-t", "f32", "-" });
        ASSERT_TRUE(sox.waitForFinished(30000));
        const QByteArray raw = sox.readAllStandardOutput();
        ASSERT_EQ(raw.size(), 72000 * channels * 4);
        float sample = 1;
        // Skips the leading silence and 37 frames, each of 4 bytes per channel. In stereo that is
        // byte 24037 * 8 = 192296, the left sample of the frame, with the value 0.185.
        std::memcpy(&sample, raw.constData() + (24000 + 37) * channels * 4, 4);
        EXPECT_EQ(sample, left[37]);
    }
}

TEST(WavTrack, FirstFailureIsKeptAndStopsTheTrack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("system.wav");
    WavTrack track(path, 2);
    const auto samples = ramp(4096, 0);
    track.write(samples.data(), samples.data(), 4096, 0);

    // Let the file grow by one more block only: the system then refuses with EFBIG.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Lowers the soft limit and keeps the hard one, which an ordinary process could not raise
    // again.
    rlimit limited = old;
    // Header plus two blocks of 4096 stereo frames at 8 bytes each: 94 + 65536 = 65630 bytes. The
    // write at 4096 just fits and the one at 8192 has no room at all.
    limited.rlim_cur = headerBytes + 2 * 4096 * 8;
    setrlimit(RLIMIT_FSIZE, &limited);
    track.write(samples.data(), samples.data(), 4096, 4096);
    track.write(samples.data(), samples.data(), 4096, 8192);
    // The limit holds for the whole process and passes to its children, so it is lifted before the
    // tools run. The signal handling comes back after it, because by default SIGXFSZ ends the
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(track.written(), 8192);
    // Fatal, since the next line dereferences the error.
    ASSERT_TRUE(track.error());
    // The message is the file's name without its folder, a full-width colon and the system's text.
    EXPECT_EQ(*track.error(), QStringLiteral("system.wav：") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    // Later writes, even further on, add nothing.
    track.write(samples.data(), samples.data(), 100, 20000);
    EXPECT_EQ(track.written(), 8192);
    // Before any close, the header already counts exactly the frames before the failure.
    EXPECT_EQ(run("soxi", { "-s", path }), QStringLiteral("8192"));
    track.close();
    EXPECT_EQ(*track.error(), QStringLiteral("system.wav：") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(samplesOf(path).size(), 8192u * 2);
}

// A recording whose process is killed never closes its tracks: the header on
// disk must still count all but the last second, and a track dropped unclosed
// counts every frame.
TEST(WavTrack, AnUnclosedTrackKeepsAHeaderThatOtherToolsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mic.wav"));
    const auto samples = ramp(4800, 0);
    auto track = std::make_unique<WavTrack>(path, 1);
    // Fifty writes of a tenth of a second each, 240000 frames in all.
    for (int64_t at = 0; at < 5 * 48000; at += 4800) {
        track->write(samples.data(), nullptr, 4800, at);
        // Reads the file while the track is still open, as a tool would find it after a kill.
        const int64_t counted = run("soxi", { "-s", path }).toLongLong();
        EXPECT_LE(counted, track->written());
        // Up to the ninth write the bound is below zero and a header counting 0 passes. From the
        // tenth on, at 48000 written, the header must count at least one frame.
        EXPECT_GT(counted, track->written() - 48000) << "after " << track->written() << " frames";
    }
    // Destroys the track without close(), so the destructor has to bring the header up to date.
    track.reset();
    EXPECT_EQ(run("soxi", { "-s", path }), QString::number(5 * 48000));
    EXPECT_EQ(samplesOf(path).size(), size_t(5 * 48000));
}

TEST(WavTrack, CreationFailureIsThrown)
{
    // A missing parent folder makes creation fail whatever rights the user has.
    EXPECT_ANY_THROW(WavTrack("/nonexistent-folder/system.wav", 2));
}

TEST(WavTrack, CountsEachStretchWithoutSoundOnceHoweverItIsTold)
{
    // Samples written at a position, or frames told to be a gap of the source.
    struct Step {
        enum { write, gap } kind;
        int64_t from;
        int64_t to;
    };
    // In the last case the told gap ends at 100, just where the jump to 150 begins, so the two
    // join into one gap of 20 + 50 = 70 frames. Pieces join in the same way: 10 + 20 + 5 gives 35.
    const struct {
        const char* name;
        std::vector<Step> steps;
        int64_t expectedGaps;
        int64_t expectedFrames;
    } cases[] = {
        { "none", { { Step::write, 0, 100 } }, 0, 0 },
        { "a jump forward is one gap", { { Step::write, 0, 100 }, { Step::write, 150, 250 } }, 1, 50 },
        { "told in pieces that follow on",
          { { Step::write, 0, 300 }, { Step::gap, 10, 20 }, { Step::gap, 20, 40 }, { Step::gap, 40, 45 } }, 1, 35 },
        { "pieces apart are two", { { Step::write, 0, 300 }, { Step::gap, 10, 20 }, { Step::gap, 30, 40 } }, 2, 20 },
        { "an empty piece is nothing", { { Step::write, 0, 300 }, { Step::gap, 10, 10 }, { Step::gap, 20, 10 } }, 0, 0 },
        { "a jump right after a told gap goes on with it",
          { { Step::write, 0, 100 }, { Step::gap, 80, 100 }, { Step::write, 150, 200 } }, 1, 70 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the track, so the folder is removed after the track has let go of its
        // file.
        QTemporaryDir dir;
        WavTrack track(dir.filePath("gaps.wav"), 1);
        // Must be at least as long as the longest write step, which is 300 frames.
        const std::vector<float> samples(300, 0.5f);
        for (const Step& step : c.steps) {
            if (step.kind == Step::write)
                track.write(samples.data(), nullptr, step.to - step.from, step.from);
            else
                track.noteGap(step.from, step.to);
        }
        EXPECT_EQ(track.gaps(), c.expectedGaps);
        EXPECT_EQ(track.gapFrames(), c.expectedFrames);
        track.close();
    }
}
