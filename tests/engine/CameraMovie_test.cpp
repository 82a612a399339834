/*
 * Writes camera movies through the real FFmpeg writer and reads the files back to check codec,
 * size, time stamps and picture content. Each test feeds drawn pictures with chosen host times to
 * a CameraRecording, calls finish(), and only then opens the file. The session supplies time zero
 * and the stop position, which fix where the movie begins and ends.
 */
#include "engine/CameraRecording.h"
#include "engine/RecordingSession.h"
#include "fakes/FakeMovieWriter.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "support/MovieFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int64_t millisecond = 1'000'000;
// Time zero lies at 20 s on the host clock, so a host time written to the file by mistake could
// not pass for a file time.
const MediaTime timeZero { 20'000 * millisecond, HostClock::timescale };

MediaTime atMilliseconds(int64_t milliseconds)
{
    return { timeZero.value + milliseconds * millisecond, HostClock::timescale };
}

// Four quadrants of luma 200 (top left), 150 (top right), 100 (bottom left)
// and 50 (bottom right): the centre pixel belongs to the bottom right one, so
// each flip brings another quadrant to the centre.
PixelBufferPtr quadrants(int width, int height)
{
    auto buffer = PixelBuffer::create(PixelFormat::nv12VideoRange, width, height);
    // Rows are addressed through bytesPerRow, which may be larger than the width. At 64 × 48 the
    // centre pixel (32, 24) fails both comparisons and gets 50.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer->planeData(0)[y * buffer->bytesPerRow(0) + x]
                = static_cast<uint8_t>(y < height / 2 ? (x < width / 2 ? 200 : 150) : (x < width / 2 ? 100 : 50));
    std::memset(buffer->planeData(1), 128, buffer->planeSize(1));
    return buffer;
}

class CameraMovieTest : public ::testing::Test {
protected:
    CameraMovieTest()
    {
        // The session's own movie goes to a fake writer; the camera's file is the one real movie
        // made here.
        session = std::make_shared<RecordingSession>(folder.path(), folder.filePath("Rec.mov"), std::nullopt,
                                                     folder.filePath("Rec system.wav"), 64, 48, HostClock::shared(),
                                                     FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()));
        session->setT0Time(timeZero);
        session->t0Pos = audioPosition(timeZero);
    }

    std::unique_ptr<CameraRecording> makeRecording(bool flipHorizontal = false, bool flipVertical = false)
    {
        // One test makes several recordings with the same path, so the file of the previous one is
        // removed first.
        QFile::remove(movie());
        return std::make_unique<CameraRecording>(1, movie(), QStringLiteral("Cam"), session, 30.0, flipHorizontal, flipVertical,
                                                 FFmpegMovieWriter::factory());
    }

    QString movie() const { return folder.filePath("Rec cam1 Cam.mov"); }

    // Declared before the session, since the paths come from it; the folder and its files are
    // removed last.
    QTemporaryDir folder;
    RecordingSessionRef session;
};

}

TEST_F(CameraMovieTest, WritesTheCameraOnTheScreensTimeLine)
{
    auto recording = makeRecording();
    // The first frame comes 50 ms after time zero: the file opens with black at 0.
    for (int i = 0; i < 6; ++i)
        recording->append(quadrants(64, 48), atMilliseconds(50 + i * 33), HostClock::shared());
    session->stopPos = audioPosition(atMilliseconds(400));
    recording->append(quadrants(64, 48), atMilliseconds(400), HostClock::shared()); // at the stop
    EXPECT_EQ(recording->finish(), std::nullopt);

    const MovieFileInfo info = MovieFileInfo::read(movie());
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.codec, "hevc");
    EXPECT_EQ(info.codecTag, MovieFileInfo::tag('h', 'v', 'c', '1'));
    EXPECT_EQ(info.timeBaseDen, 48000);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.primaries, "bt709");
    // File times count 48 samples per millisecond. The black frame is at 0, the first picture at
    // 50 × 48 = 2400, and each step of 33 ms adds 1584, up to 215 ms = 10320.
    EXPECT_EQ(info.pts, (std::vector<int64_t> { 0, 2400, 3984, 5568, 7152, 8736, 10320 }));
    // 400 ms × 48 = 19200. The frame that falls exactly on the stop position is not in the list
    // above.
    EXPECT_EQ(info.duration, 19200); // ends at the stop position
    EXPECT_NEAR(info.firstY, 16, 4); // black
}

TEST_F(CameraMovieTest, FlipsTheRecordedPicture)
{
    struct Case {
        bool horizontal, vertical;
        int centre;
    };
    // A horizontal flip brings the bottom left quadrant (100) to the centre, a vertical one the
    // top right (150), and both together the top left (200). Neighbouring values are 50 apart, so
    // a tolerance of 12 allows for lossy encoding without confusing them.
    for (const Case c : { Case { false, false, 50 }, Case { true, false, 100 }, Case { false, true, 150 }, Case { true, true, 200 } }) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << " vertical " << c.vertical);
        auto recording = makeRecording(c.horizontal, c.vertical);
        recording->append(quadrants(64, 48), atMilliseconds(0), HostClock::shared());
        recording->append(quadrants(64, 48), atMilliseconds(33), HostClock::shared());
        ASSERT_EQ(recording->finish(), std::nullopt);
        const MovieFileInfo info = MovieFileInfo::read(movie());
        EXPECT_EQ(info.pts, (std::vector<int64_t> { 0, 1584 }));
        EXPECT_NEAR(info.firstY, c.centre, 12);
    }
}

TEST_F(CameraMovieTest, AnOddSizeIsWrittenOneSmaller)
{
    auto recording = makeRecording();
    // 4:2:0 chroma covers blocks of 2 × 2 pixels, so the odd last column and row are given up: 65
    // × 49 becomes 64 × 48.
    recording->append(quadrants(65, 49), atMilliseconds(0), HostClock::shared());
    recording->append(quadrants(65, 49), atMilliseconds(33), HostClock::shared());
    ASSERT_EQ(recording->finish(), std::nullopt);
    const MovieFileInfo info = MovieFileInfo::read(movie());
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
}
