/*
 * Records through the engine with fake capture, camera, writer and permission parts, and checks
 * what the diagnostic log and the running mark say about it. The log is created before the engine,
 * and frames are delivered by hand, so the counts in the log can be predicted exactly.
 * recordFrames starts a recording and feeds it; the tests then cause problems or stop it and
 * search the log's text with lineWith and logText. The log and the marker files share one folder
 * under the temporary directory.
 */
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "fakes/FakeCameraSystem.h"
#include "fakes/FakeCaptureSystem.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/FakePermissionBroker.h"
#include "platform/logging/LogFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using testing_support::await;
using testing_support::spinUntil;

namespace {

// The dots would match any character in a regular expression, so patterns built from this name
// escape it first.
const QString baseName = QStringLiteral("Recording 2025-03-01 14.05.09");

// A recording through the engine on fakes, with the diagnostic log installed.
class RecordingLogTest : public ::testing::Test {
protected:
    RecordingLogTest()
    {
        // The log's start line takes its 640×360 from this display, and deliverFrame makes its
        // pictures in the same size.
        capture->content.displays = { FakeCaptureSystem::makeDisplay(7, 640, 360) };
        capture->content.windows = { FakeCaptureSystem::makeWindow(42, QStringLiteral("Salary review.ods"), 4242,
                                                                   QStringLiteral("Calc"), 300, 200) };
        EnginePlatform platform;
        platform.cameraHotplug = std::make_unique<FakeCameraHotplug>();
        platform.capture = capture;
        platform.permissions = std::make_shared<FakePermissionBroker>();
        platform.cameras = std::make_shared<FakeCameraSystem>();
        platform.movieWriters = writers.factory();
        platform.recordingMarker = marker;
        // Short, so that progress lines appear within a test. The wait after a stop is measured
        // against it.
        platform.progressLogInterval = std::chrono::milliseconds(200);
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
    }

    RecordingConfig config() const
    {
        RecordingConfig c;
        c.target = { QStringLiteral("display-7"), CaptureTarget::Kind::display, 7,
                     { QStringLiteral("螢幕"), QStringLiteral("Display"), QStringLiteral("ディスプレイ") } };
        c.microphoneID = QStringLiteral("mic-1");
        c.outputDirectory = dir.filePath("out");
        c.baseName = baseName;
        return c;
    }

    // Works only once a recording has started, because the frame goes to the capture's first
    // screen stream. Its time is read from the shared host clock at the moment of delivery.
    void deliverFrame()
    {
        auto sample = std::make_shared<ScreenSample>();
        sample->status = FrameStatus::complete;
        sample->pixelBuffer = PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 360);
        sample->presentationTime = HostClock::shared()->now();
        capture->firstScreenStream()->deliverScreen(sample);
    }

    // Starts a recording and lets its movie take frames until the mixer has
    // written some sound.
    std::shared_ptr<FakeMovieWriter> recordFrames(int frames)
    {
        await(engine->startRecording(config()));
        const auto movie = writers.endingWith(baseName + ".mov");
        for (int i = 0; i < frames; ++i) {
            deliverFrame();
            // Each frame must reach the movie before the next is sent. That keeps the writer's
            // queue at one frame, which the stop summary's "at most 1 queued" relies on.
            EXPECT_TRUE(spinUntil([&] { return movie->appendedFrameCount() == i + 1; }));
        }
        // The condition never holds, so this waits out the full 100 ms.
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        return movie;
    }

    QString logText()
    {
        // Lines may still be waiting to be written, so they are flushed before the file is read. A
        // log file that cannot be opened reads as empty text.
        log->flush();
        QFile file(log->path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Returns the first line that contains the text, or an empty string, on which the callers'
    // checks then fail. The log is read afresh on each call.
    QString lineWith(const QString& text)
    {
        for (const QString& line : logText().split(u'\n'))
            if (line.contains(text))
                return line;
        return {};
    }

    QTemporaryDir dir;
    std::unique_ptr<LogFile> log = std::make_unique<LogFile>(dir.filePath("state/Orvane/orvane.log"));
    std::shared_ptr<FakeCaptureSystem> capture = std::make_shared<FakeCaptureSystem>();
    // Has to stay between dir and marker: members are initialised in the order of their
    // declaration, and each of these uses the one before.
    const QString markerFolder = dir.filePath("state/Orvane");
    std::shared_ptr<RecordingMarker> marker = std::make_shared<RecordingMarker>(markerFolder);
    FakeMovieWriters writers;
    // Declared last and so destroyed first, while the writers, the marker, the capture and the log
    // it was working with still exist.
    std::unique_ptr<ScreenRecordingEngine> engine;
};

}

TEST_F(RecordingLogTest, TellsTheStartEachProblemAsItHappensAndTheStopsCounts)
{
    recordFrames(3);
    const QString start = lineWith(QStringLiteral("Recording starts:"));
    EXPECT_TRUE(start.contains(QStringLiteral("Recording starts: ") + baseName + QStringLiteral(" | display-7 (Display) | 640×360 at 60 per second")))
        << start.toStdString();
    EXPECT_TRUE(start.contains(QStringLiteral("microphone mic-1 | cameras: none"))) << start.toStdString();

    // The audio stream loses the microphone and gets it back on the first try.
    const auto audio = capture->streams().front();
    // Only the microphone part of the stream ends; the recording itself goes on.
    audio->partStopsByItself(StreamOutputType::microphone,
                             PlatformError(QStringLiteral("PulseAudio"), 1, QStringLiteral("Connection terminated")));
    ASSERT_TRUE(spinUntil([&] { return logText().contains(QStringLiteral("it came back at")); }, std::chrono::seconds(20)))
        << logText().toStdString();
    // The time is matched as 0:0 and one more digit, so the loss has to be logged as lying within
    // the first ten seconds.
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("W orvane\\.engine .*Recording problem: 0:0\\d The microphone stopped"))));
    capture->firstScreenStream()->stopByItself(PlatformError(QStringLiteral("X11"), 3, QStringLiteral("display gone")));
    ASSERT_TRUE(spinUntil([&] { return logText().contains(QStringLiteral("The screen capture stopped: ")); }));

    // The fake reports 4 converted and 1 skipped, which the summary adds up to 5 captured. The 3
    // appended and 3 encoded come from the frames really delivered. The counts are set just before
    // the stop, whose summary has to pick them up.
    capture->firstScreenStream()->setScreenCounts({ 4, 1 });
    const RecordingOutput output = await(engine->stopRecording());
    ASSERT_TRUE(output.problemsWarning);
    const QString summary = lineWith(QStringLiteral("Recording stops:"));
    // The closing "saved$" pins the end of the line: this stop succeeds although problems occurred
    // on the way. Lengths and durations vary from run to run and are matched by shape only.
    EXPECT_TRUE(summary.contains(QRegularExpression(QStringLiteral(
        "Recording stops: %1 \\| \\d+\\.\\d\\d s \\| screen frames: 5 captured, 4 converted, 1 skipped for want of a "
        "buffer, 3 appended to the movie, 0 refused by its writer, 3 encoded, at most 1 queued \\| the stop took \\d+ ms \\| saved$")
                                                        .arg(QRegularExpression::escape(baseName)))))
        << summary.toStdString();
    // The problems follow it, the frames left out among them.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("The microphone stopped; it came back at")));
    EXPECT_TRUE(log.contains(QStringLiteral("    0:0")));
    EXPECT_TRUE(log.contains(QStringLiteral("The video is missing 1 of its 5 frames")));
    // No sound came from the fakes: each file is one gap, of all its frames.
    for (const QString& wav : { baseName + QStringLiteral(" mic.wav"), baseName + QStringLiteral(" system.wav") }) {
        // The first number is the file's length and must not be 0, the second is the length of its
        // gaps. Being equal, they show that the whole file is silence, counted as a single gap.
        const QRegularExpressionMatch closed = QRegularExpression(QStringLiteral(" closed: ([1-9]\\d*) frames, gaps without sound: 1 \\((\\d+) frames\\)$"))
                                                   .match(lineWith(wav + QStringLiteral(" closed:")));
        ASSERT_TRUE(closed.hasMatch()) << lineWith(wav).toStdString();
        EXPECT_EQ(closed.captured(1), closed.captured(2));
    }
}

TEST_F(RecordingLogTest, AFailedStopEndsItsSummaryWithTheFailure)
{
    const auto movie = recordFrames(1);
    // Set before the stop, so the movie takes its frame normally and fails only when it is
    // finished.
    movie->finishSucceeds = false;
    movie->finishError = QStringLiteral("disk full");
    EXPECT_THROW(await(engine->stopRecording()), RecordingStopFailure);
    const QString summary = lineWith(QStringLiteral("Recording stops:"));
    // The counts must be there even though the stop throws, so a failed recording still tells how
    // much had reached the movie.
    EXPECT_TRUE(summary.contains(QStringLiteral("1 appended to the movie, 0 refused by its writer")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("| failed: ")) && summary.contains(QStringLiteral("disk full")))
        << summary.toStdString();
}

TEST_F(RecordingLogTest, ALogThatCannotBeWrittenLeavesTheRecordingWorking)
{
    // The old log has to go first. Assigning straight away would build the new LogFile while the
    // old one still exists.
    log.reset();
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a plain file, so neither its folder nor the log can be created.
    log = std::make_unique<LogFile>(dir.filePath("blocked/Orvane/orvane.log"));
    recordFrames(2);
    const RecordingOutput output = await(engine->stopRecording());
    EXPECT_EQ(writers.endingWith(baseName + ".mov")->status(), MovieWriter::Status::completed);
    EXPECT_TRUE(QFileInfo::exists(output.system));
    // Nothing could be opened for reading either, which logText gives as empty text.
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(RecordingLogTest, AWindowIsNamedByItsIdNeverByItsTitle)
{
    RecordingConfig c = config();
    const QString title = QStringLiteral("Salary review.ods");
    // The title stands in for the name in all three languages, so the check at the end catches it
    // whichever one the log might use. The fake capture knows the window by the same title.
    c.target = { QStringLiteral("window-42"), CaptureTarget::Kind::window, 42, { title, title, title } };
    await(engine->startRecording(c));
    EXPECT_TRUE(lineWith(QStringLiteral("Recording starts:")).contains(QStringLiteral(" | window-42 | 300×200 at 60 per second")))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("Salary"))) << logText().toStdString();
}

// A recording that is killed shows in its log how far it got: a line now and
// then with its time and counts, the last one never far behind.
TEST_F(RecordingLogTest, WhileItRunsARecordingLogsHowFarItGot)
{
    recordFrames(3);
    // 3 converted and 2 skipped give the 5 captured of the pattern below; the 3 encoded are the
    // delivered frames.
    capture->firstScreenStream()->setScreenCounts({ 3, 2 });
    const QRegularExpression progress(QStringLiteral(
        "I orvane\\.engine .*Recording runs: %1 \\| (\\d+\\.\\d\\d) s \\| screen frames: 5 captured, 3 encoded, 2 skipped "
        "for want of a buffer, 0 refused by its writer \\| WAV frames: system ([1-9]\\d*), microphone ([1-9]\\d*)$")
                                          .arg(QRegularExpression::escape(baseName)));
    QRegularExpressionMatch last;
    // The first lines may come before the mixer has opened the WAV files.
    ASSERT_TRUE(spinUntil(
        [&] {
            // Only the newest progress line is tried. Earlier ones may have been written before
            // the counts were set or while the WAV files had no frames, and the pattern wants both
            // numbers above 0.
            const QStringList lines = logText().split(u'\n').filter(QStringLiteral("Recording runs: "));
            last = lines.isEmpty() ? QRegularExpressionMatch() : progress.match(lines.last());
            return last.hasMatch();
        },
        std::chrono::seconds(20)))
        << logText().toStdString();
    EXPECT_GT(last.captured(1).toDouble(), 0.0);
    await(engine->stopRecording());
    // None after the stop.
    const qsizetype before = logText().count(QStringLiteral("Recording runs: "));
    // Three progress intervals of 200 ms: a timer still running after the stop would have added
    // lines by then.
    spinUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(logText().count(QStringLiteral("Recording runs: ")), before);
}

// The mark of a running recording is there while it runs and gone after its
// stop; one left behind is what the next start reports.
TEST_F(RecordingLogTest, ARunningRecordingIsMarkedUntilItsStop)
{
    const QStringList marks { QStringLiteral("recording-*.running") };
    recordFrames(1);
    EXPECT_EQ(QDir(markerFolder).entryList(marks, QDir::Files).size(), 1);
    // The mark lies in the folder at this moment, but a recording still under way must not be
    // reported as one left behind by an earlier run.
    EXPECT_TRUE(RecordingMarker::takeLeftOver(markerFolder).isEmpty()) << "held by this run";
    await(engine->stopRecording());
    EXPECT_TRUE(QDir(markerFolder).entryList(marks, QDir::Files).isEmpty());
    // With the mark removed by the stop, a later start finds nothing to report.
    EXPECT_TRUE(RecordingMarker::takeLeftOver(markerFolder).isEmpty());
}
