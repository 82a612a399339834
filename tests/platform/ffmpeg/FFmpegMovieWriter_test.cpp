#include "platform/ffmpeg/FFmpegMovieWriter.h"

#include "support/FileSizeLimit.h"
#include "support/MovieFileReader.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/ThreadNiceness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

PixelBufferPtr solidBGRA(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    auto buffer = PixelBuffer::create(PixelFormat::bgra, width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer->planeData(0) + y * buffer->bytesPerRow(0);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

// A picture x265 cannot shrink much: each one adds to the file.
PixelBufferPtr noiseBGRA(int width, int height, int seed)
{
    auto noise = PixelBuffer::create(PixelFormat::bgra, width, height);
    for (size_t b = 0; b < noise->planeSize(0); ++b)
        noise->planeData(0)[b] = uint8_t((b * 2654435761u + size_t(seed) * 40503u) >> 13);
    return noise;
}

PixelBufferPtr solidNV12(uint32_t format, int width, int height, uint8_t y, uint8_t cb, uint8_t cr)
{
    auto buffer = PixelBuffer::create(format, width, height);
    std::memset(buffer->planeData(0), y, buffer->planeSize(0));
    for (int row = 0; row < buffer->planeHeight(1); ++row) {
        uint8_t* chroma = buffer->planeData(1) + row * buffer->bytesPerRow(1);
        for (int x = 0; x < buffer->planeWidth(1); ++x) {
            chroma[2 * x] = cb;
            chroma[2 * x + 1] = cr;
        }
    }
    return buffer;
}

std::shared_ptr<PixelBuffer> solidI420(int width, int height, uint8_t y, uint8_t cb, uint8_t cr)
{
    auto buffer = PixelBuffer::create(PixelFormat::i420VideoRange, width, height);
    std::memset(buffer->planeData(0), y, buffer->planeSize(0));
    std::memset(buffer->planeData(1), cb, buffer->planeSize(1));
    std::memset(buffer->planeData(2), cr, buffer->planeSize(2));
    return buffer;
}

MovieVideoSettings settingsFor(int width, int height)
{
    return { width, height, 8'000'000, 60, 120 };
}

MediaTime seconds(int64_t numerator, int32_t denominator)
{
    return { numerator, denominator };
}

class FFmpegMovieWriterTest : public ::testing::Test {
protected:
    QString moviePath(const QString& name = QStringLiteral("movie.mov")) const { return dir.filePath(name); }

    MovieWriterRef startedWriter(const MovieVideoSettings& settings, const QString& path)
    {
        auto writer = FFmpegMovieWriter::create(path);
        EXPECT_TRUE(writer->canAddVideoInput(settings));
        writer->addVideoInput(settings);
        EXPECT_TRUE(writer->startWriting()) << writer->error().value_or(QString()).toStdString();
        EXPECT_EQ(writer->status(), MovieWriter::Status::writing);
        writer->startSession({ 0, 1 });
        return writer;
    }

    // Appends when the queue has room, waiting for it the way a test may.
    static bool appendWhenReady(MovieWriter& writer, PixelBufferPtr buffer, MediaTime time)
    {
        while (writer.status() == MovieWriter::Status::writing && !writer.isReadyForMoreMediaData())
            std::this_thread::yield();
        return writer.append(std::move(buffer), time);
    }

    QTemporaryDir dir;
};

TEST_F(FFmpegMovieWriterTest, BGRAFramesReadBackAsHEVCWithTheAppendedTimesAndBT709)
{
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    // Pure red: BT.709 video range gives Y 63, Cb 102, Cr 240 (BT.601 would give Y 81).
    const auto red = solidBGRA(64, 48, 0, 0, 255);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(appendWhenReady(*writer, red, seconds(i, 60)));
    EXPECT_EQ(writer->appendedFrameCount(), 10);
    writer->markInputFinished();
    EXPECT_FALSE(writer->isReadyForMoreMediaData());
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();

    const auto movie = MovieFileInfo::read(moviePath());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codec, "hevc");
    EXPECT_EQ(movie.codecTag, MovieFileInfo::tag('h', 'v', 'c', '1'));
    EXPECT_EQ(movie.timeBaseNum, 1);
    EXPECT_EQ(movie.timeBaseDen, 48000);
    EXPECT_EQ(movie.movieTimescale, 48000u);
    EXPECT_EQ(movie.width, 64);
    EXPECT_EQ(movie.height, 48);
    EXPECT_EQ(movie.primaries, "bt709");
    EXPECT_EQ(movie.transfer, "bt709");
    EXPECT_EQ(movie.matrix, "bt709");
    EXPECT_EQ(movie.range, "tv");
    EXPECT_EQ(movie.decodedFrames, 10);
    std::vector<int64_t> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(i * 800);
    EXPECT_EQ(movie.pts, expected);
    EXPECT_EQ(movie.dts, expected); // no reordering
    ASSERT_FALSE(movie.keyFrames.empty());
    EXPECT_TRUE(movie.keyFrames.front());
    // The last frame lasts as long as the one before it.
    EXPECT_EQ(movie.duration, 8000);
    EXPECT_NEAR(movie.firstY, 63, 2);
    EXPECT_NEAR(movie.firstCb, 102, 2);
    EXPECT_NEAR(movie.firstCr, 240, 2);
}

TEST_F(FFmpegMovieWriterTest, IrregularNV12FramesKeepTheirRoundedTimesAndTheMovieEndsAtTheSessionEnd)
{
    auto writer = startedWriter(settingsFor(32, 32), moviePath());
    const auto grey = solidNV12(PixelFormat::nv12VideoRange, 32, 32, 120, 128, 128);
    // Times on the host clock's nanoseconds become 1/48000 ticks, halves away from zero.
    const std::vector<MediaTime> times { { 0, 1'000'000'000 },
                                         { 16'677'000, 1'000'000'000 }, // 800.496 ticks -> 800
                                         { 50'010'417, 1'000'000'000 }, // 2400.5 ticks -> 2401
                                         { 70'000'000, 1'000'000'000 } };
    for (const auto& time : times)
        ASSERT_TRUE(appendWhenReady(*writer, grey, time));
    // Not later than the last once rounded: the muxer would fail the whole file.
    EXPECT_FALSE(writer->append(grey, { 70'000'005, 1'000'000'000 }));
    EXPECT_FALSE(writer->append(grey, { 1, 60 }));
    writer->endSession({ 1, 10 });
    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();

    const auto movie = MovieFileInfo::read(moviePath());
    EXPECT_EQ(movie.pts, (std::vector<int64_t> { 0, 800, 2401, 3360 }));
    EXPECT_EQ(movie.duration, 4800);
    EXPECT_NEAR(movie.firstY, 120, 2);
}

// A movie whose first frame comes after the session start (a camera's first
// picture after the recording's time zero) starts there, also as a kill
// leaves it; the first frame is not moved to time 0.
TEST_F(FFmpegMovieWriterTest, AFirstFrameAfterTheSessionStartKeepsItsTime)
{
    auto writer = startedWriter(settingsFor(32, 32), moviePath());
    const auto grey = solidNV12(PixelFormat::nv12VideoRange, 32, 32, 120, 128, 128);
    ASSERT_TRUE(appendWhenReady(*writer, grey, { 1, 2 }));
    ASSERT_TRUE(appendWhenReady(*writer, grey, { 3, 5 }));
    EXPECT_TRUE(testing_support::spinUntil([&] { return MovieFileInfo::read(moviePath()).decodedFrames == 2; }, 30s));
    EXPECT_EQ(MovieFileInfo::read(moviePath()).pts, (std::vector<int64_t> { 24000, 28800 }));
    writer->endSession({ 1, 1 });
    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
    const auto movie = MovieFileInfo::read(moviePath());
    EXPECT_EQ(movie.pts, (std::vector<int64_t> { 24000, 28800 }));
    EXPECT_EQ(movie.decodedFrames, 2);
}

TEST_F(FFmpegMovieWriterTest, KeyFramesComeAtTheMaximumInterval)
{
    auto writer = startedWriter({ 32, 32, 8'000'000, 30, 10 }, moviePath());
    const auto still = solidBGRA(32, 32, 90, 90, 90);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(appendWhenReady(*writer, still, { i, 30 }));
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed);
    const auto movie = MovieFileInfo::read(moviePath());
    std::vector<int> keys;
    for (size_t i = 0; i < movie.keyFrames.size(); ++i)
        if (movie.keyFrames[i])
            keys.push_back(int(i));
    EXPECT_EQ(keys, (std::vector<int> { 0, 10, 20 }));
}

TEST_F(FFmpegMovieWriterTest, PicturesOfOtherSizesAreCutOrPaddedToTheMovie)
{
    struct Case {
        int movieWidth, movieHeight;
        int frameWidth, frameHeight;
        int expectedWidth, expectedHeight;
    };
    // A camera 1279 wide writes 1278; a one-pixel window writes 2; tiny movies are
    // padded to the 16 × 16 that the encoder takes.
    const Case cases[] = { { 62, 40, 63, 41, 62, 40 }, { 2, 2, 1, 1, 16, 16 }, { 2, 2, 2, 2, 16, 16 }, { 40, 2, 40, 2, 40, 16 } };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        const QString path = moviePath(QStringLiteral("size%1.mov").arg(index++));
        auto writer = startedWriter(settingsFor(c.movieWidth, c.movieHeight), path);
        const auto white = solidNV12(PixelFormat::nv12FullRange, c.frameWidth, c.frameHeight, 255, 128, 128);
        ASSERT_TRUE(appendWhenReady(*writer, white, { 0, 1 }));
        ASSERT_TRUE(appendWhenReady(*writer, white, { 1, 30 }));
        writer->markInputFinished();
        writer->finishWriting();
        ASSERT_EQ(writer->status(), MovieWriter::Status::completed);
        const auto movie = MovieFileInfo::read(path);
        EXPECT_EQ(movie.width, c.expectedWidth);
        EXPECT_EQ(movie.height, c.expectedHeight);
        EXPECT_EQ(movie.pts.size(), 2u);
    }
}

TEST_F(FFmpegMovieWriterTest, I420PicturesAreEncodedAsTheyAreAndLetGoOfOnceEncoded)
{
    // At the movie's size the buffer itself goes to the encoder; a tiny movie is padded.
    const struct {
        int width, height, expectedWidth;
    } cases[] = { { 64, 48, 64 }, { 14, 14, 16 } };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        const QString path = moviePath(QStringLiteral("i420-%1.mov").arg(index++));
        auto writer = startedWriter(settingsFor(c.width, c.height), path);
        std::weak_ptr<PixelBuffer> watched;
        for (int i = 0; i < 3; ++i) {
            auto red = solidI420(c.width, c.height, 63, 102, 240); // pure red, BT.709 video range
            watched = red;
            ASSERT_TRUE(appendWhenReady(*writer, std::move(red), seconds(i, 60)));
        }
        writer->markInputFinished();
        writer->finishWriting();
        ASSERT_EQ(writer->status(), MovieWriter::Status::completed)
            << writer->error().value_or(QString()).toStdString();
        EXPECT_TRUE(watched.expired());
        const auto movie = MovieFileInfo::read(path);
        EXPECT_EQ(movie.width, c.expectedWidth);
        EXPECT_EQ(movie.pts, (std::vector<int64_t> { 0, 800, 1600 }));
        EXPECT_EQ(movie.matrix, "bt709");
        EXPECT_EQ(movie.range, "tv");
        EXPECT_NEAR(movie.firstY, 63, 2);
        EXPECT_NEAR(movie.firstCb, 102, 2);
        EXPECT_NEAR(movie.firstCr, 240, 2);
    }
}

TEST_F(FFmpegMovieWriterTest, TheQueueTakesHalfASecondOfFramesAtOnce)
{
    // As when x265 stalls: every frame of half a second is taken without waiting.
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    const auto grey = solidI420(64, 48, 128, 128, 128);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(writer->append(grey, seconds(i, 60))) << i;
    EXPECT_EQ(writer->refusedFrameCount(), 0);
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed);
    EXPECT_EQ(MovieFileInfo::read(moviePath()).pts.size(), 30u);
}

TEST_F(FFmpegMovieWriterTest, TheEncodersWorkersAreTheCoresTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3)
        GTEST_SKIP() << "needs three cores";
    // Two of them: x265 by itself would take every core of the machine.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < 2; ++core)
        if (CPU_ISSET(core, &all)) {
            CPU_SET(core, &two);
            ++taken;
        }
    // x265's workers lower themselves to nice 10, which tells them from the rest.
    const auto encoderWorkers = [] {
        const std::vector<int> niceness = testing_support::threadNiceness();
        return std::count(niceness.begin(), niceness.end(), 10);
    };
    const auto before = encoderWorkers();
    MovieWriterRef writer;
    {
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        // The test's own thread gets every core back, whatever happens.
        struct Restore {
            const cpu_set_t& mask;
            ~Restore() { sched_setaffinity(0, sizeof mask, &mask); }
        } restore { all };
        writer = startedWriter(settingsFor(1920, 1080), moviePath());
    }
    EXPECT_TRUE(testing_support::spinUntil([&] { return encoderWorkers() - before == 2; }))
        << encoderWorkers() - before << " workers, expected 2";
    writer->finishWriting();
}

TEST_F(FFmpegMovieWriterTest, FullRangeInputIsWrittenInVideoRange)
{
    auto writer = startedWriter(settingsFor(32, 32), moviePath());
    ASSERT_TRUE(appendWhenReady(*writer, solidNV12(PixelFormat::nv12FullRange, 32, 32, 255, 128, 128), { 0, 1 }));
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed);
    EXPECT_NEAR(MovieFileInfo::read(moviePath()).firstY, 235, 2);
}

TEST_F(FFmpegMovieWriterTest, AppendsAreRefusedOutsideTheSessionAndForUnknownFormats)
{
    auto writer = FFmpegMovieWriter::create(moviePath());
    writer->addVideoInput(settingsFor(32, 32));
    const auto frame = solidBGRA(32, 32, 0, 0, 0);
    EXPECT_FALSE(writer->isReadyForMoreMediaData()); // not writing yet
    EXPECT_FALSE(writer->append(frame, { 0, 1 }));
    ASSERT_TRUE(writer->startWriting());
    EXPECT_FALSE(writer->append(frame, { 0, 1 })); // no session yet
    writer->startSession({ 1, 1 });
    EXPECT_FALSE(writer->append(frame, { 1, 2 })); // before the session start
    auto uyvy = std::make_shared<PixelBuffer>(PixelFormat::fourCC('2', 'v', 'u', 'y'), 32, 32,
                                              std::vector<PixelBuffer::PlaneLayout> { { 32, 32, 64 } });
    EXPECT_FALSE(writer->append(uyvy, { 2, 1 }));
    EXPECT_FALSE(writer->append(nullptr, { 2, 1 }));
    EXPECT_TRUE(writer->append(frame, { 1, 1 })); // movie time 0
    EXPECT_EQ(writer->appendedFrameCount(), 1);
    EXPECT_FALSE(writer->append(frame, { 1, 1 })); // not later than the last
    // Each frame lost while writing is counted; none before writing started.
    EXPECT_EQ(writer->refusedFrameCount(), 5);
    writer->markInputFinished();
    EXPECT_FALSE(writer->append(frame, { 3, 1 }));
    EXPECT_EQ(writer->refusedFrameCount(), 5);
    writer->finishWriting();
    EXPECT_EQ(writer->status(), MovieWriter::Status::completed);
    EXPECT_EQ(MovieFileInfo::read(moviePath()).pts, (std::vector<int64_t> { 0 }));
}

TEST_F(FFmpegMovieWriterTest, SettingsTheEncoderCannotTakeAreNotAdded)
{
    auto writer = FFmpegMovieWriter::create(moviePath());
    EXPECT_FALSE(writer->canAddVideoInput({ 31, 32, 8'000'000, 60, 120 }));
    EXPECT_FALSE(writer->canAddVideoInput({ 0, 0, 8'000'000, 60, 120 }));
    EXPECT_FALSE(writer->canAddVideoInput({ 32, 32, 0, 60, 120 }));
    EXPECT_TRUE(writer->canAddVideoInput(settingsFor(32, 32)));
    writer->addVideoInput(settingsFor(32, 32));
    EXPECT_FALSE(writer->canAddVideoInput(settingsFor(32, 32))); // one track only
}

// Only a movie that never took a frame may go: a cancel of one that did keeps
// the file, and a writer dropped while writing finishes its movie.
TEST_F(FFmpegMovieWriterTest, NoWriterRemovesFramesItTook)
{
    auto empty = startedWriter(settingsFor(32, 32), moviePath(QStringLiteral("empty.mov")));
    empty->cancelWriting();
    EXPECT_EQ(empty->status(), MovieWriter::Status::cancelled);
    EXPECT_FALSE(empty->isReadyForMoreMediaData());
    EXPECT_FALSE(QFile::exists(moviePath(QStringLiteral("empty.mov"))));

    auto unstarted = FFmpegMovieWriter::create(moviePath(QStringLiteral("unstarted.mov")));
    unstarted->cancelWriting();
    EXPECT_FALSE(QFile::exists(moviePath(QStringLiteral("unstarted.mov"))));
    FFmpegMovieWriter::create(moviePath(QStringLiteral("dropped-unstarted.mov"))).reset();
    EXPECT_FALSE(QFile::exists(moviePath(QStringLiteral("dropped-unstarted.mov"))));

    auto cancelled = startedWriter(settingsFor(32, 32), moviePath(QStringLiteral("cancelled.mov")));
    ASSERT_TRUE(appendWhenReady(*cancelled, solidBGRA(32, 32, 10, 20, 30), { 0, 1 }));
    cancelled->cancelWriting();
    EXPECT_EQ(cancelled->status(), MovieWriter::Status::cancelled);
    EXPECT_TRUE(QFile::exists(moviePath(QStringLiteral("cancelled.mov"))));

    auto dropped = startedWriter(settingsFor(64, 48), moviePath(QStringLiteral("dropped.mov")));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(appendWhenReady(*dropped, solidBGRA(64, 48, 0, 0, 255), seconds(i, 60)));
    dropped.reset();
    const auto movie = MovieFileInfo::read(moviePath(QStringLiteral("dropped.mov")));
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.decodedFrames, 30);
    EXPECT_EQ(movie.codecTag, MovieFileInfo::tag('h', 'v', 'c', '1'));
}

// What a killed process leaves is the file as it stands while writing: it
// must open and decode to its end with all but the last couple of seconds.
// Once finished it is a regular movie, without fragments.
TEST_F(FFmpegMovieWriterTest, TheMovieBeingWrittenIsReadableAndTheFinishedOneIsRegular)
{
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    constexpr int frames = 4 * 60;
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(appendWhenReady(*writer, solidBGRA(64, 48, uint8_t(i), 0, 255), seconds(i, 60)));

    const auto partial = MovieFileInfo::read(moviePath());
    ASSERT_TRUE(partial.opened);
    EXPECT_EQ(partial.codecTag, MovieFileInfo::tag('h', 'v', 'c', '1'));
    EXPECT_GE(partial.decodedFrames, frames - int(2.5 * 60));
    EXPECT_EQ(size_t(partial.decodedFrames), partial.pts.size());

    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
    const auto movie = MovieFileInfo::read(moviePath());
    EXPECT_EQ(movie.decodedFrames, frames);
    EXPECT_FALSE(writer->regularCopyError());
    QFile file(moviePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("moof"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("movie.mov") });
}

// A screen that hardly changes sends a frame now and then. Half a second
// after one, everything taken must be in the file, as a kill would leave it,
// and the finished movie must still hold exactly the frames, times and
// durations it was given, every one decoding to its own picture.
TEST_F(FFmpegMovieWriterTest, AfterAPauseEveryFrameTakenIsInTheFileAndTheFinishedMovieIsUnchanged)
{
    const struct Case {
        const char* what;
        int width, height;
        bool i420; // given to the encoder as it is, else converted
    } cases[] = { { "converted", 64, 48, false }, { "in place", 64, 48, true }, { "large, in place", 1920, 1080, true } };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = moviePath(QStringLiteral("pause%1.mov").arg(index++));
        auto writer = startedWriter(settingsFor(c.width, c.height), path);
        // Luma 40, 80, ... at the times below, in seconds.
        const std::vector<MediaTime> times { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 7, 1 }, { 421, 60 } };
        const auto picture = [&](size_t i) -> PixelBufferPtr {
            const auto y = uint8_t(40 * (i + 1));
            return c.i420 ? PixelBufferPtr(solidI420(c.width, c.height, y, 128, 128))
                          : solidNV12(PixelFormat::nv12VideoRange, c.width, c.height, y, 128, 128);
        };
        // Each frame decodes to its own picture, within what a lossy encoder changes.
        const auto expectLumas = [](const std::vector<int>& decoded, const std::vector<int>& given) {
            ASSERT_EQ(decoded.size(), given.size());
            for (size_t i = 0; i < given.size(); ++i)
                EXPECT_NEAR(decoded[i], given[i], 2) << "frame " << i;
        };
        const auto waitForFrames = [&](size_t count) {
            MovieFileInfo partial;
            EXPECT_TRUE(testing_support::spinUntil([&] { return (partial = MovieFileInfo::read(path)).decodedFrames >= int(count); }, 30s))
                << partial.decodedFrames << " of " << count;
            return partial;
        };
        for (size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(appendWhenReady(*writer, picture(i), times[i]));
        auto partial = waitForFrames(3);
        EXPECT_EQ(partial.pts, (std::vector<int64_t> { 0, 48000, 96000 }));
        expectLumas(partial.centreLuma, { 40, 80, 120 });
        for (size_t i = 3; i < times.size(); ++i)
            ASSERT_TRUE(appendWhenReady(*writer, picture(i), times[i]));
        partial = waitForFrames(times.size());
        EXPECT_EQ(partial.pts, (std::vector<int64_t> { 0, 48000, 96000, 336000, 336800 }));
        expectLumas(partial.centreLuma, { 40, 80, 120, 160, 200 });

        writer->endSession({ 10, 1 });
        writer->markInputFinished();
        writer->finishWriting();
        ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
        const auto movie = MovieFileInfo::read(path);
        EXPECT_EQ(movie.pts, (std::vector<int64_t> { 0, 48000, 96000, 336000, 336800 }));
        EXPECT_EQ(movie.decodedFrames, 5);
        EXPECT_EQ(movie.duration, 480000);
        expectLumas(movie.centreLuma, { 40, 80, 120, 160, 200 });
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("moof"));
    }
}

// A screen whose changes come a while apart (a blinking cursor, slow typing)
// is one stream of pictures like any other: however long the encoder waits
// for the next picture, it starts no new key frame and the movie grows no
// faster per frame than with changes closer together.
TEST_F(FFmpegMovieWriterTest, ChangesFarApartCostNoMoreKeyFramesOrBytesThanChangesCloserTogether)
{
    constexpr int width = 1920, height = 1080, frames = 20;
    // A detailed still screen with a cursor-sized block that blinks.
    const auto picture = [](bool cursorShown) {
        auto screen = solidI420(width, height, 0, 128, 128);
        for (size_t b = 0; b < screen->planeSize(0); ++b)
            screen->planeData(0)[b] = uint8_t(16 + ((b * 2654435761u) >> 11) % 200);
        if (cursorShown)
            for (int y = 500; y < 532; ++y)
                std::memset(screen->planeData(0) + y * screen->bytesPerRow(0) + 960, 235, 4);
        return PixelBufferPtr(screen);
    };
    const PixelBufferPtr shown = picture(true), hidden = picture(false);
    struct Run {
        int intervalMilliseconds;
        QString path;
        int keyFrames = 0;
        int decodedFrames = 0;
        qint64 bytes = 0;
    };
    Run runs[] = { { 400, moviePath(QStringLiteral("closer.mov")) }, { 600, moviePath(QStringLiteral("apart.mov")) } };
    const auto record = [&](Run& run) {
        auto writer = startedWriter({ width, height, 8'000'000, 60, 120 }, run.path);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::milliseconds(run.intervalMilliseconds));
            EXPECT_TRUE(appendWhenReady(*writer, i % 2 ? hidden : shown, seconds(int64_t(i) * run.intervalMilliseconds, 1000)));
        }
        writer->markInputFinished();
        writer->finishWriting();
        EXPECT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
        const auto movie = MovieFileInfo::read(run.path);
        run.keyFrames = int(std::count(movie.keyFrames.begin(), movie.keyFrames.end(), true));
        run.decodedFrames = movie.decodedFrames;
        run.bytes = QFileInfo(run.path).size();
    };
    std::thread closer([&] { record(runs[0]); });
    record(runs[1]);
    closer.join();
    for (const Run& run : runs) {
        SCOPED_TRACE(run.intervalMilliseconds);
        EXPECT_EQ(run.decodedFrames, frames);
        // The key-frame interval is 120 frames: only the first is one.
        EXPECT_EQ(run.keyFrames, 1);
    }
    EXPECT_LE(runs[1].bytes, runs[0].bytes * 13 / 10) << runs[1].bytes << " bytes against " << runs[0].bytes;
}

// What a killed process leaves while a screen keeps changing a few times a
// second: every picture appended more than about a second before is in the
// file, however few pictures came after it.
TEST_F(FFmpegMovieWriterTest, WhileChangesKeepComingWhatWasAppendedASecondAgoIsInTheFile)
{
    // Small pictures: what an encoder holds back is counted in pictures, whatever their size.
    constexpr int width = 320, height = 240;
    const QString path = moviePath();
    auto writer = startedWriter({ width, height, 8'000'000, 60, 120 }, path);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> appended;
    for (const int interval : { 250, 400 }) {
        SCOPED_TRACE(interval);
        const auto rhythmStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_until(rhythmStart + i * std::chrono::milliseconds(interval));
            const auto now = std::chrono::steady_clock::now();
            const auto due = std::count_if(appended.begin(), appended.end(), [&](auto time) { return time <= now - 1s; });
            EXPECT_GE(MovieFileInfo::read(path).decodedFrames, int(due)) << "before frame " << i;
            // Each frame its own picture, so that none can be taken for another.
            const auto y = uint8_t(16 + 8 * (appended.size() % 26));
            const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            ASSERT_TRUE(appendWhenReady(*writer, solidI420(width, height, y, 128, 128), seconds(time.count(), 1000)));
            appended.push_back(std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_until(appended.back() + 1s);
        EXPECT_EQ(MovieFileInfo::read(path).decodedFrames, int(appended.size()));
    }
    writer->markInputFinished();
    writer->finishWriting();
    EXPECT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
}

// While frames come steadily, what was encoded goes to the file every half a
// second without waiting for a second of frames: each frame keeps its own
// time there, also when frames come a little faster than the movie's rate.
TEST_F(FFmpegMovieWriterTest, FramesComingSteadilyKeepTheirTimesInTheFileBeingWritten)
{
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    constexpr int frames = 90;
    constexpr int64_t ticksApart = 790; // the rate's frame is 800
    std::vector<int64_t> expected;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(start + i * std::chrono::microseconds(16'458));
        ASSERT_TRUE(appendWhenReady(*writer, solidI420(64, 48, uint8_t(16 + 2 * i), 128, 128), { i * ticksApart, 48'000 }));
        expected.push_back(i * ticksApart);
    }
    MovieFileInfo partial;
    EXPECT_TRUE(testing_support::spinUntil([&] { return (partial = MovieFileInfo::read(moviePath())).decodedFrames == frames; }, 30s))
        << partial.decodedFrames;
    EXPECT_EQ(partial.pts, expected);
    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
    EXPECT_EQ(MovieFileInfo::read(moviePath()).pts, expected);
}

// A disk that fills up in the middle of a movie fails the writer, and the
// movie keeps every fragment written before: it opens and decodes, also after
// the cancel that a failed stop makes.
TEST_F(FFmpegMovieWriterTest, AFullDiskKeepsWhatWasWrittenBefore)
{
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(appendWhenReady(*writer, solidBGRA(64, 48, uint8_t(i), 0, 255), seconds(i, 60)));
    int before = 0;
    ASSERT_TRUE(testing_support::spinUntil([&] { return (before = MovieFileInfo::read(moviePath()).decodedFrames) >= 60; }, 20s));

    {
        const FileSizeLimit full(rlim_t(QFileInfo(moviePath()).size()));
        ASSERT_TRUE(full.applied());
        for (int i = 120; i < 600 && writer->status() == MovieWriter::Status::writing; ++i) {
            appendWhenReady(*writer, noiseBGRA(64, 48, i), seconds(i, 60));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(writer->status(), MovieWriter::Status::failed);
    writer->cancelWriting();
    writer.reset();

    const auto movie = MovieFileInfo::read(moviePath());
    ASSERT_TRUE(movie.opened);
    EXPECT_GE(movie.decodedFrames, before);
}

// When the regular copy cannot be made at the finish (here its name is taken
// by a folder), the fragmented movie stays as it is: complete and readable.
TEST_F(FFmpegMovieWriterTest, AMovieThatCannotBeMadeRegularStaysFragmented)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".movie.mov.finishing")));
    auto writer = startedWriter(settingsFor(64, 48), moviePath());
    for (int i = 0; i < 90; ++i)
        ASSERT_TRUE(appendWhenReady(*writer, solidBGRA(64, 48, uint8_t(i), 0, 255), seconds(i, 60)));
    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
    EXPECT_TRUE(writer->regularCopyError());
    EXPECT_TRUE(QFileInfo(moviePath(QStringLiteral(".movie.mov.finishing"))).isDir());
    const auto movie = MovieFileInfo::read(moviePath());
    EXPECT_EQ(movie.decodedFrames, 90);
    EXPECT_EQ(movie.codecTag, MovieFileInfo::tag('h', 'v', 'c', '1'));
    QFile file(moviePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("moof"));
}

// A disk too full for the regular copy: the movie is complete in the layout
// it was written in, the copy is gone, and the writer says why.
TEST_F(FFmpegMovieWriterTest, ARegularCopyThatDoesNotFitLeavesTheFragmentedMovieAndSaysSo)
{
    const SmallDisk disk(4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString path = disk.filePath(QStringLiteral("movie.mov"));
    auto writer = startedWriter(settingsFor(320, 240), path);
    int frames = 0;
    // Past half the disk, with at most half a second of frames still to come.
    while (QFileInfo(path).size() < 2400 * 1024 && frames < 4000) {
        ASSERT_TRUE(appendWhenReady(*writer, noiseBGRA(320, 240, frames), seconds(frames, 60)));
        ++frames;
        if (frames % 30 == 0) {
            ASSERT_TRUE(testing_support::spinUntil([&] { return MovieFileInfo::read(path).decodedFrames >= frames - 30; }, 30s));
        }
    }
    writer->markInputFinished();
    writer->finishWriting();
    ASSERT_EQ(writer->status(), MovieWriter::Status::completed) << writer->error().value_or(QString()).toStdString();
    ASSERT_TRUE(writer->regularCopyError());
    EXPECT_FALSE(writer->regularCopyError()->isEmpty());
    const auto movie = MovieFileInfo::read(path);
    EXPECT_EQ(movie.decodedFrames, frames);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("moof"));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("movie.mov") });
}

// What a process killed while making a movie's regular copy leaves beside it
// is removed; what a copy being made now uses, and whatever else only looks
// like it, stays.
TEST_F(FFmpegMovieWriterTest, OnlyAbandonedCopiesAreRemoved)
{
    QDir folder(dir.path());
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    };
    enum class Copy { file, locked, folder, link, pipe };
    const struct {
        const char* name;
        QString movie;
        bool movieMade;
        Copy copy;
        bool removed;
    } cases[] = {
        { "abandoned", QStringLiteral("A.mov"), true, Copy::file, true },
        { "locked: its copy is being made", QStringLiteral("B.mov"), true, Copy::locked, false },
        { "no movie beside it", QStringLiteral("C.mov"), false, Copy::file, false },
        { "a folder", QStringLiteral("D.mov"), true, Copy::folder, false },
        { "a link", QStringLiteral("E.mov"), true, Copy::link, false },
        { "a pipe, which no one writes", QStringLiteral("F.mov"), true, Copy::pipe, false },
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        if (c.movieMade)
            make(c.movie);
        const QString copy = QStringLiteral(".") + c.movie + QStringLiteral(".finishing");
        switch (c.copy) {
        case Copy::file:
        case Copy::locked: make(copy); break;
        case Copy::folder: ASSERT_TRUE(folder.mkdir(copy)); break;
        case Copy::link: ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("A.mov")), dir.filePath(copy))); break;
        case Copy::pipe: ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(copy)).constData(), 0644), 0); break;
        }
        if (c.copy == Copy::locked) {
            const int locked = ::open(QFile::encodeName(dir.filePath(copy)).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(locked, 0);
            ASSERT_EQ(::flock(locked, LOCK_EX), 0);
            locks.push_back(locked);
        }
    }

    for (const auto& c : cases)
        EXPECT_EQ(FFmpegMovieWriter::removeAbandonedFiles(dir.filePath(c.movie)), c.removed) << c.name;
    for (const int locked : locks)
        ::close(locked);

    for (const auto& c : cases) {
        const QFileInfo copy(dir.filePath(QStringLiteral(".") + c.movie + QStringLiteral(".finishing")));
        EXPECT_EQ(copy.exists() || copy.isSymLink(), !c.removed) << c.name;
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.movie)), c.movieMade) << c.name;
    }
}

TEST_F(FFmpegMovieWriterTest, AMovieWithoutFramesFails)
{
    auto writer = startedWriter(settingsFor(32, 32), moviePath());
    writer->markInputFinished();
    writer->finishWriting();
    EXPECT_EQ(writer->status(), MovieWriter::Status::failed);
    EXPECT_TRUE(writer->error().has_value());
}

TEST_F(FFmpegMovieWriterTest, AMissingFolderFailsTheCreation)
{
    EXPECT_THROW(FFmpegMovieWriter::create(dir.filePath(QStringLiteral("gone/movie.mov"))), MovieWriterError);
    try {
        FFmpegMovieWriter::create(dir.filePath(QStringLiteral("gone/movie.mov")));
    } catch (const MovieWriterError& error) {
        EXPECT_STRNE(error.what(), "");
    }
}

TEST_F(FFmpegMovieWriterTest, FailingWritesEndInFailureNotInACompletedMovie)
{
    // A full disk refuses the header.
    {
        auto writer = FFmpegMovieWriter::create(QStringLiteral("/dev/full"));
        writer->addVideoInput(settingsFor(64, 64));
        EXPECT_FALSE(writer->startWriting());
        EXPECT_EQ(writer->status(), MovieWriter::Status::failed);
        EXPECT_TRUE(writer->error().has_value());
    }
    // A disk that fills up while the movie is written: the file may grow only
    // a little past its header.
    {
        auto writer = startedWriter(settingsFor(320, 240), moviePath(QStringLiteral("full.mov")));
        {
            const FileSizeLimit full(4096);
            ASSERT_TRUE(full.applied());
            for (int i = 0; i < 30; ++i)
                appendWhenReady(*writer, noiseBGRA(320, 240, i), { i, 30 });
            writer->markInputFinished();
            writer->finishWriting();
        }
        EXPECT_EQ(writer->status(), MovieWriter::Status::failed);
        EXPECT_TRUE(writer->error().has_value());
    }
    // A folder removed while the movie is written.
    {
        const QString folder = dir.filePath(QStringLiteral("vanishing"));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto writer = startedWriter(settingsFor(32, 32), folder + QStringLiteral("/movie.mov"));
        ASSERT_TRUE(appendWhenReady(*writer, solidBGRA(32, 32, 0, 0, 0), { 0, 1 }));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        writer->markInputFinished();
        writer->finishWriting();
        EXPECT_EQ(writer->status(), MovieWriter::Status::failed);
        EXPECT_TRUE(writer->error().has_value());
    }
}

}
