/*
 * Checks a RecordingSession before frames or sound reach it: the bit rate it picks, its starting
 * state, the errors its constructor throws and how it opens and closes its WAV tracks. makeSession
 * builds the sessions from the paths of a SessionFiles and a writer factory, so a FakeMovieWriter
 * takes the place of the movie writer while the tracks are real files in a temporary folder. The
 * constructor sets up and starts the writer; the tracks wait for openTracks, which tries once,
 * system track first.
 */
#include "engine/RecordingSession.h"

#include "core/VKText.h"
#include "engine/CaptureError.h"
#include "engine/WavTrack.h"
#include "fakes/FakeMovieWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Owns the temporary folder, which is deleted with it, so a test declares it before the session
// that writes there. The methods only build paths and create nothing, which lets a test take an
// existing file as proof that a track was opened.
struct SessionFiles {
    QTemporaryDir dir;
    FilePath movie() const { return dir.filePath(QStringLiteral("R.mov")); }
    FilePath mic() const { return dir.filePath(QStringLiteral("R mic.wav")); }
    FilePath sys() const { return dir.filePath(QStringLiteral("R system.wav")); }
};

// The microphone and system paths are passed apart from files so that a test can leave the
// microphone out with nullopt or point one track at a missing folder. Errors from the session's
// constructor pass through to the caller.
std::shared_ptr<RecordingSession> makeSession(const SessionFiles& files, const MovieWriterFactory& factory,
                                              std::optional<FilePath> mic, FilePath sys, int width = 1920,
                                              int height = 1080)
{
    return std::make_shared<RecordingSession>(files.dir.path(), files.movie(), std::move(mic), std::move(sys), width,
                                              height, HostClock::shared(), factory);
}

TEST(RecordingSession, BitRateIsAFixedBitsPerPixelAtSixtyFramesLimitedToEightToEightyMegabits)
{
    // The rate is width x height x 60 x 0.06, cut to a whole number: 2560 x 1440 gives 13,271,040,
    // and 3024 x 1964 gives 21,380,889.6, so 21,380,889. 1920 x 1080 would give 7,464,960 and is
    // raised to 8,000,000; 7680 x 4320 would give 119,439,360 and is lowered to 80,000,000.
    const struct {
        int width, height;
        int64_t rate;
    } cases[] = { { 1920, 1080, 8'000'000 }, { 2560, 1440, 13'271'040 }, { 3024, 1964, 21'380'889 }, { 5120, 2880, 53'084'160 }, { 7680, 4320, 80'000'000 }, { 2, 2, 8'000'000 } };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingSession::averageBitRate(c.width, c.height), c.rate) << c.width << "x" << c.height;
        const MovieVideoSettings settings = RecordingSession::screenMovieSettings(c.width, c.height);
        EXPECT_EQ(settings, (MovieVideoSettings { c.width, c.height, c.rate, 60, 120 }));
    }
}

TEST(RecordingSession, ANewSessionIsWritingWithNoTimeZeroNoStopAndNoTracks)
{
    SessionFiles files;
    auto writer = std::make_shared<FakeMovieWriter>();
    auto session = makeSession(files, FakeMovieWriter::factoryFor(writer), files.mic(), files.sys(), 2560, 1440);
    EXPECT_EQ(writer->status(), MovieWriter::Status::writing);
    EXPECT_EQ(writer->settings, RecordingSession::screenMovieSettings(2560, 1440));
    EXPECT_FALSE(writer->sessionStart); // the sink starts it at the first frame
    EXPECT_EQ(session->writer, writer);
    EXPECT_EQ(session->t0Pos.load(), RecordingSession::unsetPosition);
    EXPECT_EQ(session->stopPos.load(), RecordingSession::noStopPosition);
    EXPECT_FALSE(session->t0Time());
    EXPECT_FALSE(session->audioError());
    EXPECT_FALSE(session->tracksOpened);
    EXPECT_FALSE(session->micTrack);
    EXPECT_FALSE(session->sysTrack);
    EXPECT_EQ(writer->appendedFrameCount(), 0);
}

TEST(RecordingSession, WriterProblemsAtCreationAreWriterFailedWithTheirTexts)
{
    auto cannotAdd = std::make_shared<FakeMovieWriter>();
    cannotAdd->canAdd = false;
    auto startFailsWithError = std::make_shared<FakeMovieWriter>();
    startFailsWithError->startSucceeds = false;
    startFailsWithError->startError = QStringLiteral("Permission denied");
    auto startFailsSilently = std::make_shared<FakeMovieWriter>();
    // Without a startError the writer has no text to pass on, so the detail falls back to a fixed
    // wording in three languages.
    startFailsSilently->startSucceeds = false;

    const struct {
        MovieWriterFactory factory;
        VKText detail;
    } cases[] = {
        { FakeMovieWriter::failingFactory(QStringLiteral("No such file or directory")),
          CaptureError::detail(QStringLiteral("No such file or directory")) },
        { FakeMovieWriter::factoryFor(cannotAdd),
          { QStringLiteral("無法加入影像軌"), QStringLiteral("Could not add the video track"),
            QStringLiteral("ビデオトラックを追加できませんでした") } },
        { FakeMovieWriter::factoryFor(startFailsWithError), CaptureError::detail(QStringLiteral("Permission denied")) },
        { FakeMovieWriter::factoryFor(startFailsSilently),
          { QStringLiteral("無法開始寫檔"), QStringLiteral("Could not start writing the file"),
            QStringLiteral("書き込みを開始できませんでした") } },
    };
    SessionFiles files;
    for (const auto& c : cases) {
        try {
            makeSession(files, c.factory, std::nullopt, files.sys());
            ADD_FAILURE() << "no error for " << c.detail.en.toStdString();
        } catch (const CaptureError& error) {
            EXPECT_EQ(error.kind(), CaptureError::Kind::writerFailed);
            EXPECT_EQ(error.payload(), c.detail);
            EXPECT_EQ(error.text().en, QStringLiteral("Could not write the video file: ") + c.detail.en);
        }
    }
    // Still unknown, because a track that cannot be added ends the setup before the start is
    // tried.
    EXPECT_EQ(cannotAdd->status(), MovieWriter::Status::unknown);
}

TEST(RecordingSession, TracksOpenOnceWithTheMicrophonesChannels)
{
    SessionFiles files;
    auto session = makeSession(files, FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()), files.mic(),
                               files.sys());
    // The argument sets the microphone's channels only; the system track has two either way.
    session->openTracks(1);
    ASSERT_TRUE(session->sysTrack);
    ASSERT_TRUE(session->micTrack);
    EXPECT_EQ(session->sysTrack->channels(), 2);
    EXPECT_EQ(session->micTrack->channels(), 1);
    auto* first = session->sysTrack.get();
    // The same pointer and the single microphone channel show that a second call leaves open
    // tracks alone, even when it asks for another channel count.
    session->openTracks(2);
    EXPECT_EQ(session->sysTrack.get(), first);
    EXPECT_EQ(session->micTrack->channels(), 1);

    session->closeTracks();
    EXPECT_FALSE(session->sysTrack);
    EXPECT_FALSE(session->micTrack);
    EXPECT_FALSE(session->audioError());
    EXPECT_TRUE(QFile::exists(files.sys()));
    EXPECT_TRUE(QFile::exists(files.mic()));
}

TEST(RecordingSession, WithoutAMicrophoneOnlyTheSystemTrackOpens)
{
    SessionFiles files;
    auto session = makeSession(files, FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()), std::nullopt,
                               files.sys());
    session->openTracks(2);
    EXPECT_TRUE(session->sysTrack);
    EXPECT_FALSE(session->micTrack);
    EXPECT_FALSE(QFile::exists(files.mic()));
}

TEST(RecordingSession, ASystemTrackThatCannotBeMadeStopsBeforeTheMicrophone)
{
    SessionFiles files;
    auto session = makeSession(files, FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()), files.mic(),
                               files.dir.filePath(QStringLiteral("gone/R system.wav")));
    session->openTracks(2);
    // True after a failed try as well, so the track pointers, not this flag, tell whether there is
    // a file to write to.
    EXPECT_TRUE(session->tracksOpened);
    EXPECT_FALSE(session->sysTrack);
    EXPECT_FALSE(session->micTrack);
    // openTracks makes the system track first and gives up when that fails, so no microphone file
    // is left behind without its partner.
    EXPECT_FALSE(QFile::exists(files.mic()));
    // Named like a file that cannot be written: the file, then the system's text.
    EXPECT_EQ(session->audioError(), QStringLiteral("R system.wav：No such file or directory"));
    // No second try.
    session->openTracks(2);
    EXPECT_FALSE(session->sysTrack);
}

TEST(RecordingSession, AMicrophoneTrackThatCannotBeMadeLeavesTheSystemTrack)
{
    SessionFiles files;
    auto session = makeSession(files, FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()),
                               files.dir.filePath(QStringLiteral("gone/R mic.wav")), files.sys());
    session->openTracks(1);
    EXPECT_TRUE(session->sysTrack);
    EXPECT_FALSE(session->micTrack);
    EXPECT_EQ(session->audioError(), QStringLiteral("R mic.wav：No such file or directory"));
    // Closing keeps the earlier error, so it can still be read once the tracks are gone.
    session->closeTracks();
    EXPECT_EQ(session->audioError(), QStringLiteral("R mic.wav：No such file or directory"));
}

}
