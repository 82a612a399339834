/*
 * Feeds scripted screen frames to a VideoSink and checks which of them reach the movie, at which
 * times, and where the movie ends. The first usable frame fixes the session's time zero, later
 * frames are written relative to it, and the stop position held by the session shuts out what
 * comes at or after it. The VideoSinkTest cases read the result from a FakeMovieWriter; the last
 * test writes real movies through FFmpegMovieWriter and reads them back. finish() comes last: it
 * ends the input, and the sink takes no frame after it.
 */
#include "engine/VideoSink.h"

#include "fakes/FakeMovieWriter.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "support/MovieFileReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Host-clock nanoseconds of the scripted frames.
constexpr int64_t start = 5'000'000'000;
// A sixtieth of a second rounded up to whole nanoseconds, so multiples run slightly late: 30 of
// them come to 500,000,010, just past half a second.
constexpr int64_t frameNs = 16'666'667;

MediaTime hostTime(int64_t nanoseconds)
{
    return { nanoseconds, HostClock::timescale };
}

ScreenSamplePtr frame(int64_t nanoseconds, std::optional<FrameStatus> status = FrameStatus::complete)
{
    auto sample = std::make_shared<ScreenSample>();
    sample->status = status;
    sample->pixelBuffer = std::make_shared<PixelBuffer>(16, 16);
    sample->presentationTime = hostTime(nanoseconds);
    return sample;
}

class VideoSinkTest : public ::testing::Test {
protected:
    VideoSinkTest()
        : writer(std::make_shared<FakeMovieWriter>())
        , session(std::make_shared<RecordingSession>(QStringLiteral("/r"), QStringLiteral("/r/R.mov"), std::nullopt,
                                                     QStringLiteral("/r/R system.wav"), 16, 16, HostClock::shared(),
                                                     FakeMovieWriter::factoryFor(writer)))
        , sink(session)
    {
    }

    std::vector<MediaTime> appendedTimes() const
    {
        std::vector<MediaTime> times;
        for (const auto& append : writer->appends())
            times.push_back(append.time);
        return times;
    }

    // The order matters: the session is built from the writer and the sink from the session, and
    // members are initialised as declared.
    std::shared_ptr<FakeMovieWriter> writer;
    RecordingSessionRef session;
    VideoSink sink;
};

TEST_F(VideoSinkTest, OnlyTheFirstCompleteFrameFixesTimeZero)
{
    // Each entry has one thing wrong. Those called invalid, no image and no time keep a complete
    // status, so it is the altered field that rules them out. All go to the same sink, which must
    // come through with time zero still unset.
    const struct {
        const char* what;
        ScreenSamplePtr sample;
    } dropped[] = {
        { "started", frame(start, FrameStatus::started) },
        { "idle", frame(start + 1, FrameStatus::idle) },
        { "blank", frame(start + 2, FrameStatus::blank) },
        { "suspended", frame(start + 3, FrameStatus::suspended) },
        { "stopped", frame(start + 4, FrameStatus::stopped) },
        { "no status", frame(start + 5, std::nullopt) },
        { "invalid", [] { auto s = std::make_shared<ScreenSample>(*frame(start + 6)); s->valid = false; return s; }() },
        { "no image", [] { auto s = std::make_shared<ScreenSample>(*frame(start + 7)); s->pixelBuffer = nullptr; return s; }() },
        { "no time", [] { auto s = std::make_shared<ScreenSample>(*frame(start + 8)); s->presentationTime.reset(); return s; }() },
        { "none", nullptr },
    };
    for (const auto& d : dropped) {
        sink.didOutputScreenSample(d.sample);
        EXPECT_EQ(session->t0Pos.load(), RecordingSession::unsetPosition) << d.what;
    }
    EXPECT_TRUE(writer->appends().empty());
    EXPECT_FALSE(writer->sessionStart);

    const int64_t t0 = start + 10'000'010; // 5.01001 s: position 240480.48 -> 240480
    sink.didOutputScreenSample(frame(t0));
    EXPECT_EQ(session->t0Pos.load(), 240'480);
    // t0Pos is rounded to a whole audio sample, but t0Time keeps the exact host time, and frame
    // times are counted from that: the frame two steps on is written at exactly 33,333,334 ns.
    EXPECT_EQ(session->t0Time(), hostTime(t0));
    EXPECT_EQ(writer->sessionStart, (MediaTime { 0, MovieWriter::timescale }));
    sink.didOutputScreenSample(frame(t0 + frameNs, FrameStatus::idle));
    sink.didOutputScreenSample(frame(t0 + 2 * frameNs));
    EXPECT_EQ(appendedTimes(), (std::vector<MediaTime> { { 0, 1 }, hostTime(2 * frameNs) }));
    EXPECT_EQ(session->t0Pos.load(), 240'480);
    EXPECT_EQ(writer->appendedFrameCount(), 2);
}

// Times in the movie must strictly rise, so an equal time is turned away as well as an earlier
// one.
TEST_F(VideoSinkTest, AFrameNotLaterThanTheLastIsDropped)
{
    sink.didOutputScreenSample(frame(start));
    sink.didOutputScreenSample(frame(start + frameNs));
    sink.didOutputScreenSample(frame(start + frameNs)); // the same presentation time
    sink.didOutputScreenSample(frame(start + frameNs / 2)); // earlier
    sink.didOutputScreenSample(frame(start + 2 * frameNs));
    EXPECT_EQ(appendedTimes(), (std::vector<MediaTime> { { 0, 1 }, hostTime(frameNs), hostTime(2 * frameNs) }));
}

TEST_F(VideoSinkTest, FramesAtOrAfterTheStopPositionAreDroppedBeforeFinish)
{
    sink.didOutputScreenSample(frame(start)); // position 240000
    session->stopPos.store(240'000 + 1'600); // 1/30 s later
    sink.didOutputScreenSample(frame(start + 33'322'916)); // 1599.49998 -> 1599: taken
    // Positions round to the nearest sample: 33,333,333 ns is 1599.99998 samples, which becomes
    // 1600 and so meets the stop. Cut down to 1599 it would be taken.
    sink.didOutputScreenSample(frame(start + 33'333'333)); // exactly at the stop
    sink.didOutputScreenSample(frame(start + 50'000'000));
    EXPECT_EQ(writer->appends().size(), 2u);
    EXPECT_FALSE(writer->inputFinished);
}

TEST_F(VideoSinkTest, AFrameAtOrAfterTheStopCannotFixTimeZero)
{
    // This is the frame's own position, so the stop has to be checked before time zero is fixed;
    // otherwise a session stopped before its first picture would get a time zero without a frame.
    session->stopPos.store(240'000);
    sink.didOutputScreenSample(frame(start));
    EXPECT_EQ(session->t0Pos.load(), RecordingSession::unsetPosition);
    EXPECT_FALSE(writer->sessionStart);
}

TEST_F(VideoSinkTest, TimeZeroIsFixedEvenWhenItsFrameIsRefused)
{
    writer->ready = false;
    sink.didOutputScreenSample(frame(start));
    EXPECT_EQ(session->t0Pos.load(), 240'000);
    EXPECT_TRUE(writer->appends().empty());
    EXPECT_EQ(writer->appendedFrameCount(), 0);

    writer->ready = true;
    writer->refuseAppends = true;
    sink.didOutputScreenSample(frame(start + frameNs));
    EXPECT_TRUE(writer->appends().empty());
    EXPECT_EQ(writer->refusedFrameCount(), 2); // neither refusal goes unseen

    // A refused frame does not move lastTime: the next frame goes in.
    writer->refuseAppends = false;
    sink.didOutputScreenSample(frame(start + frameNs));
    // The first picture in the movie stands at one frame, not at 0, because time zero stays with
    // the refused first frame.
    EXPECT_EQ(appendedTimes(), (std::vector<MediaTime> { hostTime(frameNs) }));
    EXPECT_EQ(session->t0Pos.load(), 240'000);
}

TEST_F(VideoSinkTest, NothingIsTakenWhileTheWriterIsNotWriting)
{
    writer->fail(QStringLiteral("disk gone"));
    sink.didOutputScreenSample(frame(start));
    EXPECT_EQ(session->t0Pos.load(), RecordingSession::unsetPosition);
    sink.finish();
    EXPECT_FALSE(writer->inputFinished);
}

TEST_F(VideoSinkTest, FinishMarksTheInputFinishedOnlyAfterTimeZeroAndEndsTheFrames)
{
    sink.finish();
    EXPECT_FALSE(writer->inputFinished); // no frame fixed time zero
    sink.didOutputScreenSample(frame(start));
    EXPECT_TRUE(writer->appends().empty());

    auto other = std::make_shared<FakeMovieWriter>();
    auto otherSession = std::make_shared<RecordingSession>(QStringLiteral("/r"), QStringLiteral("/r/R.mov"),
                                                           std::nullopt, QStringLiteral("/r/R system.wav"), 16, 16,
                                                           HostClock::shared(), FakeMovieWriter::factoryFor(other));
    VideoSink started(otherSession);
    started.didOutputScreenSample(frame(start));
    otherSession->stopPos.store(audioPosition(hostTime(start + 2 * frameNs)));
    started.queue().sync([&] { started.finish(); });
    EXPECT_TRUE(other->inputFinished);
    // The movie ends at the stop, after its last frame.
    ASSERT_TRUE(other->sessionEnd);
    // The end is counted from time zero, not on the host clock: 33,333,334 ns at 48,000 per second
    // comes to 1600.
    EXPECT_EQ(other->sessionEnd->convertedTo(MovieWriter::timescale).value, 1600);
    // This frame is at 800 after time zero, well before the stop at 1600, so it is finish() that
    // shuts it out.
    started.didOutputScreenSample(frame(start + frameNs));
    EXPECT_EQ(other->appends().size(), 1u);
}

// The movie starts at time zero and ends at the stop, as the WAV files and
// the camera movies do, however long its last picture stays on the screen.
TEST(VideoSinkMovie, TheMovieStartsAtTimeZeroAndEndsAtTheStop)
{
    constexpr int64_t second = 1'000'000'000;
    const struct Case {
        const char* what;
        std::vector<int64_t> frames; // nanoseconds after time zero
        int64_t stop; // nanoseconds after time zero
        size_t written;
    } cases[] = {
        { "a frame every 60th of a second, stopped half a second in",
          [] {
              std::vector<int64_t> frames;
              // Frame 29 is at 483,333,343 ns, before the stop, and frame 30 at 500,000,010 ns,
              // after it. So frames 0 to 29 are written, 30 in all, and the last ten are dropped.
              for (int i = 0; i < 40; ++i)
                  frames.push_back(i * frameNs);
              return frames;
          }(),
          second / 2, 30 },
        { "frames at 0, 0.5 and 1 s, stopped at 10 s", { 0, second / 2, second }, 10 * second, 3 },
        { "frames at 0 and 30 s, stopped at 31 s", { 0, 30 * second }, 31 * second, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        auto session = std::make_shared<RecordingSession>(dir.path(), dir.filePath(QStringLiteral("R.mov")), std::nullopt,
                                                          dir.filePath(QStringLiteral("R system.wav")), 64, 36,
                                                          HostClock::shared(), FFmpegMovieWriter::factory());
        VideoSink sink(session);
        const int64_t t0 = start + 123'456;
        const int64_t stopPos = audioPosition(hostTime(t0 + c.stop));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // The stop is set just before the first frame that reaches it, as when frames still
            // arrive after a stop was asked for. In the other two cases no frame gets that far,
            // and the store after the loop sets it.
            if (c.frames[i] >= c.stop)
                session->stopPos.store(stopPos);
            auto sample = frame(t0 + c.frames[i]);
            auto picture = std::make_shared<PixelBuffer>(64, 36);
            // Each picture gets its own grey; with at most 40 frames the value tops out at 16 + 39
            // x 5 = 211, which fits in a byte.
            std::fill_n(picture->luma(), picture->planeSize(0), uint8_t(16 + i * 5));
            std::fill_n(picture->chroma(), picture->planeSize(1), uint8_t(128));
            auto moving = std::make_shared<ScreenSample>(*sample);
            moving->pixelBuffer = picture;
            sink.queue().async([&sink, moving] { sink.didOutputScreenSample(moving); });
            // The encoder's queue is bounded: give it time as a real capture would.
            sink.queue().sync([&] {
                // The status is part of the condition so that a writer that has failed ends the
                // wait instead of leaving the test spinning.
                while (session->writer->status() == MovieWriter::Status::writing
                       && !session->writer->isReadyForMoreMediaData())
                    std::this_thread::yield();
            });
        }
        session->stopPos.store(stopPos);
        // finish() goes through the queue behind the frames, and finishWriting comes only after
        // it, so that the input has ended before the file is completed.
        sink.queue().sync([&] { sink.finish(); });
        session->writer->finishWriting();
        ASSERT_EQ(session->writer->status(), MovieWriter::Status::completed);

        const auto movie = MovieFileInfo::read(session->url);
        ASSERT_FALSE(movie.pts.empty());
        EXPECT_EQ(movie.pts.front(), 0);
        EXPECT_EQ(movie.pts.size(), c.written); // frames at or after the stop are left out
        EXPECT_EQ(movie.decodedFrames, int(c.written));
        // Within the rounding of both ends to the track's ticks.
        EXPECT_LE(std::abs(movie.duration - (stopPos - session->t0Pos.load())), 1);
        EXPECT_EQ(movie.width, 64);
        EXPECT_EQ(movie.height, 36);
    }
}

}
