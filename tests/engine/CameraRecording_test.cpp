/*
 * Checks which camera frames CameraRecording writes, at what file time, and what finish() reports,
 * with a fake writer that records every append. Host times become file times in 48 kHz samples
 * counted from the session's time zero, and stopPos closes the movie. Failures do not interrupt
 * append(); they come back as a message from finish(). The last tests cover the static helpers
 * that choose the writer settings, flip pictures and make black frames.
 */
#include "engine/CameraRecording.h"
#include "engine/RecordingSession.h"
#include "fakes/FakeMovieWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int64_t second = 1'000'000'000;
// Time zero is 5 s on the host clock, which leaves room for frames with earlier times and keeps
// host times apart from file times.
const MediaTime timeZero { 5 * second, HostClock::timescale };

MediaTime atMilliseconds(int64_t milliseconds)
{
    return { timeZero.value + milliseconds * 1'000'000, HostClock::timescale };
}

// A time in the movie, in 48 kHz samples: 20 ms is 960.
MediaTime fileTime(int64_t samples)
{
    return { samples, 48000 };
}

// A 4 × 2 NV12 picture whose luma is all one value, so that tests can tell frames apart.
PixelBufferPtr picture(uint8_t luma, uint32_t format = PixelFormat::nv12VideoRange, int width = 4, int height = 2)
{
    auto buffer = PixelBuffer::create(format, width, height);
    std::memset(buffer->planeData(0), luma, buffer->planeSize(0));
    // BGRA has a single plane, so there is no chroma to fill.
    if (buffer->planeCount() > 1)
        std::memset(buffer->planeData(1), 128, buffer->planeSize(1));
    return buffer;
}

// Holds one session and the writer that new recordings will use. A test may put another writer in
// place between recordings, and written() then reads the new one.
class CameraRecordingTest : public ::testing::Test {
protected:
    CameraRecordingTest()
    {
        session = std::make_shared<RecordingSession>(QStringLiteral("/tmp/Rec"), QStringLiteral("/tmp/Rec/Rec.mov"), std::nullopt,
                                                     QStringLiteral("/tmp/Rec/Rec system.wav"), 64, 48, HostClock::shared(),
                                                     FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()));
    }

    // Without a factory the recording gets one bound to the fixture's current writer. A test that
    // wants a fresh writer therefore has to replace it before this call.
    std::unique_ptr<CameraRecording> makeRecording(bool flipHorizontal = false, bool flipVertical = false,
                                                   MovieWriterFactory factory = {})
    {
        return std::make_unique<CameraRecording>(2, QStringLiteral("/tmp/Rec/Rec cam2 Desk.mov"), QStringLiteral("Desk"), session,
                                                 30.0, flipHorizontal, flipVertical,
                                                 factory ? factory : FakeMovieWriter::factoryFor(writer));
    }

    // Sets time zero in both forms: as a host time, which places the frames, and as an audio
    // position, from which the end of the movie is counted. stopPos is an audio position as well.
    void fixTimeZero()
    {
        session->setT0Time(timeZero);
        session->t0Pos = audioPosition(timeZero);
    }

    void append(CameraRecording& recording, uint8_t luma, int64_t milliseconds)
    {
        recording.append(picture(luma), atMilliseconds(milliseconds), HostClock::shared());
    }

    // Identifies each written frame by its first luma byte and gives its time in 48 kHz samples,
    // whatever timescale the writer was handed.
    std::vector<std::pair<uint8_t, int64_t>> written() const
    {
        std::vector<std::pair<uint8_t, int64_t>> frames;
        for (const auto& append : writer->appends())
            frames.emplace_back(append.buffer->planeData(0)[0], append.time.convertedTo(48000).value);
        return frames;
    }

    RecordingSessionRef session;
    std::shared_ptr<FakeMovieWriter> writer = std::make_shared<FakeMovieWriter>();
};

using Frames = std::vector<std::pair<uint8_t, int64_t>>; // luma, file time in 48 kHz samples

}

TEST_F(CameraRecordingTest, PutsFramesOnTheScreensTimeLine)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, int64_t>> frames; // luma, milliseconds from time zero
        Frames expected;
    };
    // A frame before time zero is held back and moved to 0 when a later one arrives: luma 50 at
    // -100 ms lands at 0, and luma 60 at 20 ms lands at 20 × 48 = 960. With nothing held back,
    // black (16) fills the place at 0. A frame exactly at zero needs neither, and times in the
    // file must rise strictly.
    const Case cases[] = {
        { "pending frame opens the file", { { 50, -100 }, { 60, 20 } }, { { 50, 0 }, { 60, 960 } } },
        { "only the newest early frame counts", { { 40, -200 }, { 50, -100 }, { 60, 20 } }, { { 50, 0 }, { 60, 960 } } },
        { "black when nothing came before", { { 60, 50 } }, { { 16, 0 }, { 60, 2400 } } },
        { "a frame exactly at zero", { { 60, 0 }, { 70, 33 } }, { { 60, 0 }, { 70, 1584 } } },
        { "a frame not later than the last is dropped", { { 60, 0 }, { 70, 0 }, { 80, 10 } }, { { 60, 0 }, { 80, 480 } } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh writer for each case, set before makeRecording() binds its factory to it.
        writer = std::make_shared<FakeMovieWriter>();
        session->setT0Time(timeZero);
        auto recording = makeRecording();
        for (const auto& [luma, milliseconds] : testCase.frames)
            append(*recording, luma, milliseconds);
        EXPECT_EQ(written(), testCase.expected);
        EXPECT_EQ(writer->sessionStart, fileTime(0));
        EXPECT_TRUE(recording->started());
    }
}

TEST_F(CameraRecordingTest, KeepsFramesUntilTheFirstScreenFrame)
{
    auto recording = makeRecording();
    // Time zero is not known yet, so neither frame can be placed. The newer one replaces the
    // older, and once time zero is set and a frame at 40 ms arrives, luma 55 goes to 0 and luma 60
    // to 1920.
    append(*recording, 50, -300);
    append(*recording, 55, -100); // before time zero is known
    EXPECT_FALSE(recording->started());
    fixTimeZero();
    append(*recording, 60, 40);
    EXPECT_EQ(written(), (Frames { { 55, 0 }, { 60, 1920 } }));
}

TEST_F(CameraRecordingTest, FinishWritesTheLastEarlyFrameAloneAtZero)
{
    auto recording = makeRecording();
    append(*recording, 50, -100);
    fixTimeZero();
    // The stop is one second after time zero. No frame follows the held one, so finish() itself
    // has to write it; the movie then lasts 48000 samples with a single picture.
    session->stopPos = audioPosition(timeZero) + 48000;
    EXPECT_EQ(recording->finish(), std::nullopt);
    EXPECT_EQ(written(), (Frames { { 50, 0 } }));
    EXPECT_TRUE(writer->inputFinished);
    EXPECT_EQ(writer->sessionEnd, fileTime(48000));
    EXPECT_EQ(writer->status(), MovieWriter::Status::completed);
}

TEST_F(CameraRecordingTest, EndsAtTheStopPosition)
{
    fixTimeZero();
    auto recording = makeRecording();
    append(*recording, 60, 0);
    append(*recording, 61, 90);
    // The stop is at 100 ms, or 4800 samples. The frame at 90 ms (4320) is in, and the one exactly
    // at the stop is already out. The movie ends at the stop position and not at its last frame.
    session->stopPos = audioPosition(atMilliseconds(100));
    append(*recording, 62, 100); // at the stop position
    append(*recording, 63, 130);
    EXPECT_EQ(recording->finish(), std::nullopt);
    EXPECT_EQ(written(), (Frames { { 60, 0 }, { 61, 4320 } }));
    EXPECT_EQ(writer->sessionEnd, fileTime(4800));
}

TEST_F(CameraRecordingTest, DropsWhatTheWriterIsNotReadyForWithoutAMessage)
{
    fixTimeZero();
    auto recording = makeRecording();
    append(*recording, 60, 0);
    // Frames are lost in two ways here: the writer is not ready at 10 ms, and it refuses the
    // append at 20 ms. Neither counts as a failure, so finish() has nothing to report.
    writer->ready = false;
    append(*recording, 61, 10);
    writer->ready = true;
    writer->refuseAppends = true;
    append(*recording, 62, 20);
    writer->refuseAppends = false;
    // The refused frame did not move the last time on: an earlier one still fits.
    append(*recording, 63, 15);
    EXPECT_EQ(written(), (Frames { { 60, 0 }, { 63, 720 } }));
    EXPECT_EQ(recording->finish(), std::nullopt);
}

TEST_F(CameraRecordingTest, FinishReportsEachFailureWithTheFileName)
{
    struct Case {
        const char* name;
        std::function<void(FakeMovieWriter&)> script;
        MovieWriterFactory factory;
        const char* expected;
        bool cancelled;
    };
    // The message is the file name, a full-width colon and the writer's reason, or a fixed text
    // when the writer gives none. Cancelling is expected where a writer was made but could not
    // begin. It is not expected where no writer was made, nor where finishing failed.
    const Case cases[] = {
        { "writer cannot be made", {}, FakeMovieWriter::failingFactory(QStringLiteral("Permission denied")), "Rec cam2 Desk.mov：Permission denied", false },
        { "no video track", [](FakeMovieWriter& w) { w.canAdd = false; }, {}, "Rec cam2 Desk.mov：cannot add video track", true },
        { "start fails with a reason", [](FakeMovieWriter& w) { w.startSucceeds = false; w.startError = QStringLiteral("Encoder not found"); }, {}, "Rec cam2 Desk.mov：Encoder not found", true },
        { "start fails without one", [](FakeMovieWriter& w) { w.startSucceeds = false; }, {}, "Rec cam2 Desk.mov：startWriting failed", true },
        { "finish fails with a reason", [](FakeMovieWriter& w) { w.finishSucceeds = false; w.finishError = QStringLiteral("Disk full"); }, {}, "Rec cam2 Desk.mov：Disk full", false },
        { "finish fails without one", [](FakeMovieWriter& w) { w.finishSucceeds = false; }, {}, "Rec cam2 Desk.mov：finishWriting failed", false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writer = std::make_shared<FakeMovieWriter>();
        // The first case has no script, and calling an empty std::function would throw.
        if (testCase.script)
            testCase.script(*writer);
        fixTimeZero();
        auto recording = makeRecording(false, false, testCase.factory);
        // Both appends go on without a throw even when the writer could not be made or started;
        // the reason is kept until finish().
        append(*recording, 60, 0);
        append(*recording, 61, 10);
        EXPECT_EQ(recording->finish(), QString::fromUtf8(testCase.expected));
        EXPECT_EQ(writer->cancelCalls, testCase.cancelled ? 1 : 0);
    }
}

TEST_F(CameraRecordingTest, AWriterThatStoppedWritingIsCancelled)
{
    fixTimeZero();
    auto recording = makeRecording();
    append(*recording, 60, 0);
    // The writer breaks down after a frame was written. finish() reports its reason and cancels it
    // instead of finishing.
    writer->fail(QStringLiteral("Encoder crashed"));
    EXPECT_EQ(recording->finish(), QStringLiteral("Rec cam2 Desk.mov：Encoder crashed"));
    EXPECT_EQ(writer->cancelCalls, 1);

    writer = std::make_shared<FakeMovieWriter>();
    auto silent = makeRecording();
    append(*silent, 60, 0);
    // Here the writer has left the writing state without a reason, so the message falls back to
    // the number of its status.
    writer->cancelWriting();
    EXPECT_EQ(silent->finish(), QStringLiteral("Rec cam2 Desk.mov：writer status 4"));
}

TEST_F(CameraRecordingTest, NoFrameAtAllIsNoMovie)
{
    auto recording = makeRecording();
    fixTimeZero();
    EXPECT_EQ(recording->finish(), QStringLiteral("Rec cam2 Desk.mov：no camera frames"));
    EXPECT_FALSE(recording->started());
    // Frames only after the stop, or before a time zero that never came, are none either.
    auto late = makeRecording();
    // The stop is at time zero, so the frame at 10 ms lies after it and the recording remains
    // without a picture.
    session->stopPos = audioPosition(atMilliseconds(0));
    append(*late, 60, 10);
    EXPECT_EQ(late->finish(), QStringLiteral("Rec cam2 Desk.mov：no camera frames"));
}

// A picture that cannot be flipped is dropped, never the movie: the others are
// written and the movie is finished; the message names the first failure. A
// movie that took no picture at all is cancelled.
TEST_F(CameraRecordingTest, APictureThatCannotBeFlippedIsDroppedAndTheMovieGoesOn)
{
    fixTimeZero();
    const uint32_t uyvy = PixelFormat::fourCC('2', 'v', 'u', 'y');
    // A packed format with one plane, which the flip does not handle. The number in the message is
    // the format code itself: the bytes '2', 'v', 'u', 'y' with the first one highest give
    // 0x32767579, which is 846624121.
    auto odd = std::make_shared<PixelBuffer>(uyvy, 4, 2, std::vector<PixelBuffer::PlaneLayout> { { 4, 2, 8 } });
    const QString message = QStringLiteral("Rec cam2 Desk.mov：flip failed (pixel format 846624121)");

    auto recording = makeRecording(true, false);
    append(*recording, 50, 0);
    recording->append(odd, atMilliseconds(10), HostClock::shared());
    append(*recording, 60, 20);
    // The picture at 10 ms is missing, but the one after it keeps its own time: 20 ms × 48 = 960.
    // Nothing is moved up to close the gap.
    ASSERT_EQ(writer->appends().size(), 2u);
    EXPECT_EQ(writer->appends()[1].time, fileTime(960));
    EXPECT_EQ(recording->finish(), message);
    EXPECT_EQ(writer->finishCalls, 1);
    EXPECT_EQ(writer->cancelCalls, 0);

    // A separate writer, so that its counts are not mixed with those of the first recording.
    auto onlyOdd = std::make_shared<FakeMovieWriter>();
    auto unflippable = makeRecording(true, false, FakeMovieWriter::factoryFor(onlyOdd));
    unflippable->append(odd, atMilliseconds(0), HostClock::shared());
    EXPECT_TRUE(onlyOdd->appends().empty());
    EXPECT_EQ(unflippable->finish(), message);
    EXPECT_EQ(onlyOdd->cancelCalls, 1);
}

TEST_F(CameraRecordingTest, WritesFlippedPictures)
{
    fixTimeZero();
    auto recording = makeRecording(true, true);
    // Luma runs from 0 to 7 over two rows of four. Flipping both ways reverses the whole order, so
    // the first byte becomes 7 and the last 0.
    auto frame = PixelBuffer::create(PixelFormat::nv12VideoRange, 4, 2);
    for (int i = 0; i < 8; ++i)
        frame->planeData(0)[i] = static_cast<uint8_t>(i);
    recording->append(frame, atMilliseconds(0), HostClock::shared());
    recording->append(frame, atMilliseconds(10), HostClock::shared());
    const auto appends = writer->appends();
    ASSERT_EQ(appends.size(), 2u);
    EXPECT_EQ(appends[1].buffer->planeData(0)[0], 7);
    EXPECT_EQ(appends[1].buffer->planeData(0)[7], 0);
    EXPECT_EQ(frame->planeData(0)[0], 0); // the camera's own picture is left alone
}

TEST(CameraRecordingSettings, FollowTheCamerasSizeAndRate)
{
    struct Case {
        int width, height;
        double fps;
        MovieVideoSettings expected;
    };
    // The third number is width × height × rate × 0.06, held between 8,000,000 and 80,000,000:
    // 3840 × 2160 × 60 × 0.06 = 29,859,840, while 1920 × 1080 at 30 would give 3,732,480 and is
    // raised. The fourth is the rate rounded and held between 1 and 240, with 1 for NaN, and the
    // fifth is twice that. Sizes go down to the next even number but not below 2, so 1279 becomes
    // 1278 and 1 becomes 2.
    const Case cases[] = {
        { 1920, 1080, 30, { 1920, 1080, 8'000'000, 30, 60 } },
        { 3840, 2160, 60, { 3840, 2160, 29'859'840, 60, 120 } },
        { 7680, 4320, 60, { 7680, 4320, 80'000'000, 60, 120 } },
        { 1280, 720, std::nan(""), { 1280, 720, 8'000'000, 1, 2 } },
        { 1280, 720, 500, { 1280, 720, 13'271'040, 240, 480 } },
        { 1280, 720, 0.2, { 1280, 720, 8'000'000, 1, 2 } },
        { 1280, 720, 29.97, { 1280, 720, 8'000'000, 30, 60 } },
        { 1279, 719, 30, { 1278, 718, 8'000'000, 30, 60 } },
        { 1, 2, 30, { 2, 2, 8'000'000, 30, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
        EXPECT_EQ(CameraRecording::writerSettings(c.width, c.height, c.fps), c.expected);
    }
}

TEST(CameraRecordingFlips, MirrorNV12AndBGRAPictures)
{
    // Luma 0..7 row by row; chroma pairs (10, 11), (12, 13).
    auto nv12 = PixelBuffer::create(PixelFormat::nv12VideoRange, 4, 2);
    for (int i = 0; i < 8; ++i)
        nv12->planeData(0)[i] = static_cast<uint8_t>(i);
    // The chroma plane has half the width and height: one row of two pairs.
    for (int i = 0; i < 4; ++i)
        nv12->planeData(1)[i] = static_cast<uint8_t>(10 + i);
    // BGRA 2 × 2, pixel n has all four bytes n.
    auto bgra = PixelBuffer::create(PixelFormat::bgra, 2, 2);
    for (int i = 0; i < 16; ++i)
        bgra->planeData(0)[i] = static_cast<uint8_t>(i / 4);

    struct Case {
        bool horizontal, vertical;
        std::vector<uint8_t> luma, chroma, pixels;
    };
    // Chroma is mirrored in pairs, so (10, 11), (12, 13) becomes (12, 13), (10, 11). Swapping
    // single bytes would exchange the two colour components. With one chroma row, a vertical flip
    // leaves that plane as it was.
    const Case cases[] = {
        { true, false, { 3, 2, 1, 0, 7, 6, 5, 4 }, { 12, 13, 10, 11 }, { 1, 0, 3, 2 } },
        { false, true, { 4, 5, 6, 7, 0, 1, 2, 3 }, { 10, 11, 12, 13 }, { 2, 3, 0, 1 } },
        { true, true, { 7, 6, 5, 4, 3, 2, 1, 0 }, { 12, 13, 10, 11 }, { 3, 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << " vertical " << c.vertical);
        PixelBufferPtr flippedNV12 = CameraRecording::flipped(*nv12, c.horizontal, c.vertical);
        ASSERT_NE(flippedNV12, nullptr);
        EXPECT_EQ(flippedNV12->format(), PixelFormat::nv12VideoRange);
        EXPECT_EQ(std::vector<uint8_t>(flippedNV12->planeData(0), flippedNV12->planeData(0) + 8), c.luma);
        EXPECT_EQ(std::vector<uint8_t>(flippedNV12->planeData(1), flippedNV12->planeData(1) + 4), c.chroma);
        PixelBufferPtr flippedBGRA = CameraRecording::flipped(*bgra, c.horizontal, c.vertical);
        ASSERT_NE(flippedBGRA, nullptr);
        std::vector<uint8_t> pixels;
        // The four bytes of a pixel are equal, so the first one stands for the pixel.
        for (int i = 0; i < 4; ++i)
            pixels.push_back(flippedBGRA->planeData(0)[i * 4]);
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST(CameraRecordingFlips, BlankFramesAreBlackInTheirOwnFormat)
{
    struct Case {
        uint32_t format;
        uint8_t first, second;
    };
    // Black depends on the format: luma 16 in video range and 0 in full range, both with neutral
    // chroma 128. In BGRA all four bytes are 0, alpha included.
    for (const Case c : { Case { PixelFormat::nv12VideoRange, 16, 128 }, Case { PixelFormat::nv12FullRange, 0, 128 },
                          Case { PixelFormat::bgra, 0, 0 } }) {
        // The source is filled with 200, so a blank frame that merely copied it would be noticed.
        PixelBufferPtr blank = CameraRecording::blankFrame(*picture(200, c.format, 6, 4));
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->format(), c.format);
        EXPECT_EQ(blank->width(), 6);
        EXPECT_EQ(blank->height(), 4);
        const uint8_t* first = blank->planeData(0);
        // Compares the whole plane, including any padding at the ends of the rows.
        EXPECT_TRUE(std::all_of(first, first + blank->planeSize(0), [&](uint8_t b) { return b == c.first; }));
        if (blank->planeCount() > 1) {
            const uint8_t* second = blank->planeData(1);
            EXPECT_TRUE(std::all_of(second, second + blank->planeSize(1), [&](uint8_t b) { return b == c.second; }));
        }
    }
}
