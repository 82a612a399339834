/*
 * Drives the recording engine from start to stop against fakes of the capture service, cameras,
 * permissions and movie writers, while the folders and WAV files are real ones in a temporary
 * directory. A test starts a recording, hands screen or camera pictures to the fake streams, waits
 * until the fake writer has counted them, and then stops and checks the returned output or the
 * error. The waits are needed because a picture does not reach its writer at once. Faults are set
 * on the fakes beforehand or in the middle of a recording. The tests compare file names, the
 * wording of warnings and what is left on disk.
 */
#include "engine/CaptureError.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "fakes/FakeCameraSystem.h"
#include "fakes/FakeCaptureSystem.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/FakePermissionBroker.h"
#include "platform/ffmpeg/FFmpegMovieWriter.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using testing_support::await;

namespace {

// Names both the recording's folder and the files in it. When a folder of that name is already
// there, folder and files take a number together, as in "... 2/... 2.mov".
const QString baseName = QStringLiteral("Recording 2025-03-01 14.05.09");

// The start and stop of a recording through the engine itself, on fakes of
// the capture service, the cameras and the movie writer. The mixer runs on
// the host clock, as in the app.
class RecordingRoadTest : public ::testing::Test {
protected:
    // Sets up what the configurations below refer to: display 7, window 42 and two cameras.
    // Everything must be in the platform before it is moved into the engine; afterwards the tests
    // reach the fakes through the shared pointers and the writers member.
    RecordingRoadTest()
    {
        capture->content.displays = { FakeCaptureSystem::makeDisplay(7, 640, 360) };
        // The size is odd in both directions on purpose: the window test expects 301 x 201 to be
        // captured as 300 x 200.
        capture->content.windows = { FakeCaptureSystem::makeWindow(42, QStringLiteral("Notes"), 4242,
                                                                   QStringLiteral("Editor"), 301, 201) };
        // The slash in "Desk/Cam" cannot stand in a file name, so the device name and the cleaned
        // name "Desk Cam" in the configurations can be told apart in warnings and paths.
        cameras->setDevices({ FakeCameraSystem::camera("cam-a", "Desk/Cam"), FakeCameraSystem::camera("cam-b", "Side") });
        EnginePlatform platform;
        platform.cameraHotplug = std::make_unique<FakeCameraHotplug>();
        platform.capture = capture;
        platform.permissions = permissions;
        platform.cameras = cameras;
        platform.movieWriters = writers.factory();
        // This is the real clean-up function, unlike the fake writers, so the first test can check
        // that a leftover file really disappears from disk.
        platform.removeAbandonedMovieFiles = FFmpegMovieWriter::removeAbandonedFiles;
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
    }

    // Gives a recording of display 7 with a microphone; pass std::nullopt to record without one.
    // The output folder "out" is not made here, so a start has to cope with its absence.
    RecordingConfig config(std::optional<QString> microphone = QStringLiteral("mic-1")) const
    {
        RecordingConfig c;
        c.target = { QStringLiteral("display-7"), CaptureTarget::Kind::display, 7, { QStringLiteral("螢幕"), QStringLiteral("Display"), QStringLiteral("ディスプレイ") } };
        c.microphoneID = std::move(microphone);
        c.outputDirectory = dir.filePath("out");
        c.baseName = baseName;
        return c;
    }

    // Hands the stream one complete picture stamped with the current host time, the clock the
    // mixer also runs on. Callers then wait for the writer's count, since the return of this call
    // does not mean the frame was written.
    void deliverFrame(const std::shared_ptr<FakeStreamRecord>& stream, int width = 640, int height = 360)
    {
        auto sample = std::make_shared<ScreenSample>();
        sample->status = FrameStatus::complete;
        sample->pixelBuffer = PixelBuffer::create(PixelFormat::nv12VideoRange, width, height);
        sample->presentationTime = HostClock::shared()->now();
        stream->deliverScreen(sample);
    }

    // Returns the error of a start that must fail. A start that succeeds is recorded as a test
    // failure, and notRecording is returned merely so that the caller has a value to compare. An
    // exception of another type passes through and fails the test.
    CaptureError startFailure(const RecordingConfig& c)
    {
        try {
            await(engine->startRecording(c));
        } catch (const CaptureError& error) {
            return error;
        }
        ADD_FAILURE() << "the start succeeded";
        return CaptureError::notRecording();
    }

    // The engine's own error, also when the stop lists what it kept.
    CaptureError stopFailure()
    {
        try {
            // RecordingStopFailure wraps the real error together with the kept files, so its cause
            // is thrown again and caught by type. A cause that is no CaptureError leaves this
            // method, because the handlers beside this one do not catch what a handler throws.
            await(engine->stopRecording());
        } catch (const RecordingStopFailure& failure) {
            try {
                std::rethrow_exception(failure.cause());
            } catch (const CaptureError& error) {
                return error;
            }
        } catch (const CaptureError& error) {
            return error;
        }
        ADD_FAILURE() << "the stop succeeded";
        return CaptureError::notRecording();
    }

    // Lists what recordings left in the output folder. The list is also empty when the folder
    // itself does not exist, and entries whose name starts with a dot are not listed on Unix.
    QStringList outputEntries() const { return QDir(dir.filePath("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    // Members are destroyed in reverse order: the engine goes first, while the fakes and the
    // directory it works with still exist. Keep the engine last and the directory first.
    QTemporaryDir dir;
    std::shared_ptr<FakeCaptureSystem> capture = std::make_shared<FakeCaptureSystem>();
    std::shared_ptr<FakePermissionBroker> permissions = std::make_shared<FakePermissionBroker>();
    std::shared_ptr<FakeCameraSystem> cameras = std::make_shared<FakeCameraSystem>();
    FakeMovieWriters writers;
    std::unique_ptr<ScreenRecordingEngine> engine;
};

}

TEST_F(RecordingRoadTest, RecordsAndStopsWithFilesNamedAfterTheFolder)
{
    // An earlier recording of that name whose finish was killed while it made the regular copy.
    QDir().mkpath(dir.filePath("out/" + baseName));
    // The leading dot and the ending mark the unfinished copy. The folder around it already
    // exists, so the new recording must remove this file and yet leave the folder's name alone.
    const QString abandoned = dir.filePath("out/" + baseName + "/." + baseName + ".mov.finishing");
    for (const QString& path : { dir.filePath("out/" + baseName + "/" + baseName + ".mov"),
                                 dir.filePath("out/" + baseName + "/" + baseName + " system.wav"), abandoned }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    await(engine->startRecording(config()));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    // The plain name is taken by the earlier folder, so the new one gets " 2", and its files carry
    // the same number.
    const QString folder = dir.filePath("out/" + baseName + " 2");
    const auto stream = capture->firstScreenStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->configuration.width, 640);
    EXPECT_EQ(stream->configuration.height, 360);
    EXPECT_EQ(stream->configuration.minimumFrameInterval, (MediaTime { 1, 60 }));
    EXPECT_EQ(stream->configuration.queueDepth, 30);
    EXPECT_FALSE(stream->configuration.scalesToFit);
    EXPECT_TRUE(stream->isRunning());

    // A second start is refused while the first recording runs. The checks after it show that the
    // first one goes on undisturbed: its frame is written and its files are returned.
    EXPECT_EQ(startFailure(config()).kind(), CaptureError::Kind::alreadyRecording);

    deliverFrame(stream);
    const auto movie = writers.endingWith(baseName + " 2.mov");
    ASSERT_TRUE(movie);
    // The stop has to come after the frame was appended; a recording stopped without any frame
    // ends with noVideoFrames, as at the end of this test.
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));

    const RecordingOutput output = await(engine->stopRecording());
    EXPECT_EQ(output.folder, folder);
    EXPECT_EQ(output.video, folder + "/" + baseName + " 2.mov");
    EXPECT_EQ(output.microphone, folder + "/" + baseName + " 2 mic.wav");
    EXPECT_EQ(output.system, folder + "/" + baseName + " 2 system.wav");
    EXPECT_TRUE(output.cameras.isEmpty());
    EXPECT_FALSE(output.cameraWarning);
    EXPECT_EQ(movie->status(), MovieWriter::Status::completed);
    EXPECT_TRUE(QFileInfo::exists(*output.microphone));
    EXPECT_TRUE(QFileInfo::exists(output.system));
    EXPECT_FALSE(stream->isRunning());

    // Not monitoring: the audio pipeline went with the recording.
    EXPECT_EQ(stopFailure().kind(), CaptureError::Kind::notRecording);
    // And a new recording can start.
    await(engine->startRecording(config(std::nullopt)));
    // No frame was delivered to this second recording. The error is therefore noVideoFrames and
    // not notRecording, which proves that the start took effect.
    EXPECT_EQ(stopFailure().kind(), CaptureError::Kind::noVideoFrames);
}

TEST_F(RecordingRoadTest, FailedStartsLeaveNoFolderAndTheEngineReady)
{
    // One way for a start to fail: arrange sets the fault on the fakes or changes the
    // configuration, and kind is the error the start must report.
    struct Case {
        const char* name;
        std::function<void(RecordingConfig&)> arrange;
        CaptureError::Kind kind;
    };
    const Case cases[] = {
        { "screen permission", [this](RecordingConfig&) { permissions->screenAccess = false; },
          CaptureError::Kind::screenPermission },
        { "window gone",
          [](RecordingConfig& c) {
              // The capture content holds window 42 and no window 9, so the target cannot be
              // found.
              c.target = { "window-9", CaptureTarget::Kind::window, 9, { "甲", "A", "ア" } };
          },
          CaptureError::Kind::targetNotFound },
        { "writer cannot be made", [this](RecordingConfig&) { writers.failCreation(QStringLiteral("disk gone")); },
          CaptureError::Kind::writerFailed },
        { "camera busy",
          [this](RecordingConfig& c) {
              cameras->failStart("cam-a", CameraDeviceError(CameraDeviceError::Reason::failed, "Device or resource busy"));
              c.cameras = { { 1, "cam-a", "Desk Cam", false, false } };
          },
          CaptureError::Kind::cameraFailed },
        { "camera unplugged",
          [this](RecordingConfig& c) {
              // The configuration still asks for cam-a while the device list is empty. The loop
              // restores the list before the next case.
              cameras->setDevices({});
              c.cameras = { { 1, "cam-a", "Desk Cam", false, false } };
          },
          CaptureError::Kind::cameraFailed },
        { "output cannot be added",
          [this](RecordingConfig&) {
              // A platform error without special meaning becomes streamFailed; compare the last
              // case, where one particular code is told apart.
              capture->addOutputError = std::make_exception_ptr(PlatformError("Orvane.Test", 1, "no output"));
          },
          CaptureError::Kind::streamFailed },
        { "capture refused",
          [this](RecordingConfig& c) {
              c.cameras = { { 2, "cam-b", "Side", false, false } };
              // The code for a user who declined is reported as a missing screen permission and
              // not as a general stream failure, although it arrives as a platform error from the
              // start of the capture.
              capture->startError = std::make_exception_ptr(
                  PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined, "declined"));
          },
          CaptureError::Kind::screenPermission },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine and one set of fakes, so every fault is cleared before the
        // next is arranged. Add a reset here for a new kind of fault, or it leaks into the cases
        // after it.
        permissions->screenAccess = true;
        writers.failCreation(std::nullopt);
        capture->addOutputError = nullptr;
        capture->startError = nullptr;
        cameras->setDevices({ FakeCameraSystem::camera("cam-a", "Desk/Cam"), FakeCameraSystem::camera("cam-b", "Side") });
        cameras->clearFailures("cam-a");
        RecordingConfig cfg = config();
        c.arrange(cfg);
        // The list of writers grows over all cases. Counting before the start limits the check
        // below to those made by this case: with 3 before and 5 after, the writers at 3 and 4 are
        // checked.
        const size_t writersBefore = writers.all().size();
        EXPECT_EQ(startFailure(cfg).kind(), c.kind);
        EXPECT_TRUE(outputEntries().isEmpty()) << outputEntries().join(", ").toStdString();
        const auto made = writers.all();
        for (size_t i = writersBefore; i < made.size(); ++i)
            EXPECT_GT(made[i]->cancelCalls + made[i]->finishCalls, 0) << "a writer of the failed start left open";
        // After a failed start the engine must be idle again; any other error here would mean it
        // still holds part of a recording.
        EXPECT_EQ(stopFailure().kind(), CaptureError::Kind::notRecording);
    }
    // A window gone names its title in each language.
    RecordingConfig gone = config();
    // The refusal set by the last case is still in place, yet the missing window is what gets
    // reported, so the target is looked up before the capture is started.
    gone.target = { "window-9", CaptureTarget::Kind::window, 9, { "甲", "A", "ア" } };
    EXPECT_EQ(startFailure(gone).text().en,
              QStringLiteral("Could not find \"A\". The window may have been closed. Choose a source again."));
    // After all of them a start still works; nothing was left half set up.
    capture->addOutputError = nullptr;
    capture->startError = nullptr;
    await(engine->startRecording(config()));
    // Reaching noVideoFrames shows the start itself worked. The folder made by that start is
    // removed again, since a recording without a picture leaves nothing worth keeping.
    EXPECT_EQ(stopFailure().kind(), CaptureError::Kind::noVideoFrames);
    EXPECT_TRUE(outputEntries().isEmpty());
}

TEST_F(RecordingRoadTest, AWindowIsCapturedScaledToFitAtAnEvenPixelSize)
{
    RecordingConfig c = config(std::nullopt);
    c.target = { "window-42", CaptureTarget::Kind::window, 42, { "Notes", "Notes", "Notes" } };
    await(engine->startRecording(c));
    const auto stream = capture->firstScreenStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->filter.kind(), ContentFilter::Kind::window);
    // Odd sizes go down to the next even number, 301 to 300 and 201 to 200. NV12 stores colour at
    // half the resolution in both directions, which needs even sides.
    EXPECT_EQ(stream->configuration.width, 300);
    EXPECT_EQ(stream->configuration.height, 200);
    EXPECT_TRUE(stream->configuration.scalesToFit);
    EXPECT_TRUE(stream->configuration.preservesAspectRatio);
    // Without a microphone the recording has no microphone file at all.
    deliverFrame(stream, 300, 200);
    ASSERT_TRUE(testing_support::spinUntil([&] { return writers.endingWith(baseName + ".mov")->appendedFrameCount() == 1; }));
    const RecordingOutput output = await(engine->stopRecording());
    // The microphone path is absent rather than empty, so readers of the output must test it
    // before using it.
    EXPECT_FALSE(output.microphone);
    // The movie is not in this list because the fake writer puts no file on disk under the movie's
    // name; the WAV file is written for real.
    EXPECT_EQ(QDir(output.folder).entryList(QDir::Files), QStringList { baseName + " system.wav" });
}

TEST_F(RecordingRoadTest, CamerasRecordOncePerDeviceAndTheirProblemsBecomeWarnings)
{
    RecordingConfig c = config();
    // Two entries name the same device. The first one wins: cam2 is recorded and cam3 is dropped,
    // even though its settings differ. The numbers are those used in the file names and need not
    // follow the order of the list.
    c.cameras = { { 2, "cam-a", "Desk Cam", false, false }, { 3, "cam-a", "Desk Cam", true, false }, { 1, "cam-b", "Side", false, false } };
    await(engine->startRecording(c));
    const QString folder = dir.filePath("out/" + baseName);
    deliverFrame(capture->firstScreenStream());
    const auto movie = writers.endingWith(baseName + ".mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    // No camera delivers a frame: both recordings end with a message.
    const RecordingOutput output = await(engine->stopRecording());
    EXPECT_TRUE(output.cameras.isEmpty());
    ASSERT_TRUE(output.cameraWarning);
    const QStringList lines = output.cameraWarning->en.split('\n');
    // One heading and one line for each of the two recorded devices; the dropped cam3 gets no
    // line. The lines follow the order of the configuration, so cam2 stands before cam1.
    ASSERT_EQ(lines.size(), 3) << output.cameraWarning->en.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("A camera file was not saved completely (screen and audio were saved):"));
    // The warning shows the device's own name with its slash, while the file name uses the cleaned
    // one from the configuration.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Desk/Cam（cam2）："))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Side（cam1）："))) << lines[2].toStdString();
    EXPECT_TRUE(output.cameraWarning->zh.startsWith(QStringLiteral("攝影機檔沒有完整存檔（畫面與聲音已存檔）：\nDesk/Cam（cam2）：")));
    // Never-started camera movies leave no file; the cleaned name was used for them.
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + baseName + " cam2 Desk Cam.mov"));
    EXPECT_FALSE(writers.endingWith(" cam3 Desk Cam.mov"));
}

TEST_F(RecordingRoadTest, StopReportsWriterAndAudioProblemsAndKeepsMonitoring)
{
    // Monitoring starts the audio pipeline before any recording, so it belongs to the meters and
    // must outlive the recordings that follow.
    await(engine->startMonitoring(QStringLiteral("mic-1")));
    await(engine->startRecording(config()));
    deliverFrame(capture->firstScreenStream());
    auto movie = writers.endingWith(baseName + ".mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    movie->fail(QStringLiteral("encoder gone"));
    // The capture also fails to stop. The stop must still return its output and not throw because
    // of this.
    capture->stopError = std::make_exception_ptr(PlatformError("Orvane.Test", 2, "stop failed"));
    // A writer that failed while recording keeps what it wrote: the recording
    // is saved and the failure reported with it.
    const RecordingOutput failedWriter = await(engine->stopRecording());
    ASSERT_TRUE(failedWriter.problemsWarning);
    EXPECT_TRUE(failedWriter.problemsWarning->en.endsWith(
        QStringLiteral("The video file could not be written any further; it keeps what was written before: encoder gone")))
        << failedWriter.problemsWarning->en.toStdString();
    EXPECT_NE(movie->status(), MovieWriter::Status::cancelled);
    EXPECT_EQ(outputEntries(), QStringList { baseName });

    // The pipeline kept running for the meters: a second recording reuses it.
    const size_t streamsBefore = capture->streams().size();
    await(engine->startRecording(config()));
    // Exactly one stream is added, the one for the screen, and the next frame is sent to it as the
    // last stream. A larger difference would mean that the audio pipeline had been built again.
    EXPECT_EQ(capture->streams().size(), streamsBefore + 1);
    deliverFrame(capture->lastStream());
    movie = writers.endingWith(baseName + " 2.mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    movie->finishSucceeds = false;
    // A movie that cannot be finished makes the stop throw, unlike the writer above that failed
    // during the recording, whose movie is kept and reported in a warning.
    const CaptureError unfinished = stopFailure();
    EXPECT_EQ(unfinished.kind(), CaptureError::Kind::writerFailed);

    // A movie left in its crash-safe layout (its regular copy did not fit) is
    // saved, and the stop says so.
    await(engine->startRecording(config()));
    deliverFrame(capture->lastStream());
    // The number is now 3, so the folder of the recording whose stop failed is still there as
    // well.
    movie = writers.endingWith(baseName + " 3.mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    movie->regularCopyFailure = QStringLiteral("No space left on device");
    const RecordingOutput kept = await(engine->stopRecording());
    ASSERT_TRUE(kept.problemsWarning);
    EXPECT_TRUE(kept.problemsWarning->en.endsWith(QStringLiteral(
        "The video file could not be made regular; it is kept in its crash-safe recording layout and plays as it is: "
        "No space left on device")))
        << kept.problemsWarning->en.toStdString();
}

TEST_F(RecordingRoadTest, CameraMoviesFinishAndAreListed)
{
    // The second round runs on the same engine and output folder. The first round's folder is
    // kept, which is why its name ends in " 2".
    for (bool wavBlocked : { false, true }) {
        SCOPED_TRACE(wavBlocked);
        RecordingConfig c = config();
        c.cameras = { { 1, "cam-b", "Side", false, false } };
        await(engine->startRecording(c));
        const QString name = wavBlocked ? baseName + " 2" : baseName;
        const QString folder = dir.filePath("out/" + name);
        // Something else sits where the system audio file must go.
        if (wavBlocked) {
            // Creating the directory succeeds only while nothing has that name, so it is put in
            // place after the start has made the folder and before the first screen frame.
            ASSERT_TRUE(QDir().mkdir(folder + "/" + name + " system.wav"));
        }
        deliverFrame(capture->lastStream());
        const auto movie = writers.endingWith(name + ".mov");
        ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
        const auto camera = cameras->latest("cam-b");
        ASSERT_TRUE(camera);
        for (int i = 0; i < 3; ++i) {
            // Each picture takes its time from the host clock when it is delivered; the pause
            // after it keeps the times apart. The wait below asks for one appended picture, not
            // for all three.
            camera->deliver({ PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 480), HostClock::shared()->now() });
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        const QString cameraMovie = folder + "/" + name + " cam1 Side.mov";
        ASSERT_TRUE(testing_support::spinUntil([&] {
            const auto w = writers.endingWith(name + " cam1 Side.mov");
            // The lookup is repeated and checked for null, since the camera's writer may not exist
            // yet when the waiting begins.
            return w && w->appendedFrameCount() >= 1;
        }));
        if (!wavBlocked) {
            // Its regular copy did not fit: the movie is listed, kept as it was written, and said so.
            writers.endingWith(name + " cam1 Side.mov")->regularCopyFailure = QStringLiteral("No space left on device");
            const RecordingOutput output = await(engine->stopRecording());
            EXPECT_EQ(output.cameras, QList<FilePath> { cameraMovie });
            // A movie left in its recording layout is complete, so it goes into problemsWarning;
            // cameraWarning stays empty.
            EXPECT_FALSE(output.cameraWarning);
            ASSERT_TRUE(output.problemsWarning);
            EXPECT_TRUE(output.problemsWarning->en.endsWith(QStringLiteral(
                "The video file of camera Side（cam1） could not be made regular; it is kept in its crash-safe "
                "recording layout and plays as it is: No space left on device")))
                << output.problemsWarning->en.toStdString();
            continue;
        }
        // A WAV file that could not be made fails the stop, after the movies were saved.
        const CaptureError error = stopFailure();
        EXPECT_EQ(error.kind(), CaptureError::Kind::audioFileFailed);
        EXPECT_TRUE(error.text().en.startsWith(QStringLiteral("Could not write the audio file (the video was saved): ")));
        // The audio error must not cut the video short: both movies have been finished by the time
        // the stop throws, and the folder remains.
        EXPECT_EQ(movie->status(), MovieWriter::Status::completed);
        EXPECT_EQ(writers.endingWith(name + " cam1 Side.mov")->status(), MovieWriter::Status::completed);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

// A picture that could not be mirrored is left out and named in the warning;
// the camera's movie is still finished and listed with the others.
TEST_F(RecordingRoadTest, ACameraMovieMissingAPictureThatCouldNotBeFlippedIsStillListed)
{
    RecordingConfig c = config();
    // The first flag asks for a mirrored picture, which makes every picture of this camera go
    // through the flip.
    c.cameras = { { 1, "cam-b", "Side", true, false } };
    await(engine->startRecording(c));
    deliverFrame(capture->lastStream());
    const auto movie = writers.endingWith(baseName + ".mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    const auto camera = cameras->latest("cam-b");
    ASSERT_TRUE(camera);
    // The middle picture comes in this packed format, whose flip fails, between two NV12 pictures
    // that can be flipped. It has 2 bytes per pixel, hence 1280 bytes for a row of 640.
    const uint32_t uyvy = PixelFormat::fourCC('2', 'v', 'u', 'y');
    camera->deliver({ PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 480), HostClock::shared()->now() });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    camera->deliver({ std::make_shared<PixelBuffer>(uyvy, 640, 480, std::vector<PixelBuffer::PlaneLayout> { { 640, 480, 1280 } }),
                      HostClock::shared()->now() });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    camera->deliver({ PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 480), HostClock::shared()->now() });
    // Two appended pictures mean that the one after the failure got through as well, so a single
    // failed flip does not end the camera's recording.
    ASSERT_TRUE(testing_support::spinUntil([&] {
        const auto w = writers.endingWith(baseName + " cam1 Side.mov");
        return w && w->appendedFrameCount() >= 2;
    }));

    const RecordingOutput output = await(engine->stopRecording());
    // Here the list of cameras and the warning are both filled: a warning does not imply that the
    // movie was lost.
    EXPECT_EQ(output.cameras, QList<FilePath> { dir.filePath("out/" + baseName + "/" + baseName + " cam1 Side.mov") });
    ASSERT_TRUE(output.cameraWarning);
    EXPECT_TRUE(output.cameraWarning->en.contains(QStringLiteral("flip failed"))) << output.cameraWarning->en.toStdString();
}

TEST_F(RecordingRoadTest, AMovieWhoseOnlyFrameWasRefusedFailsAndKeepsTheSavedSound)
{
    await(engine->startRecording(config()));
    const QString folder = dir.filePath("out/" + baseName);
    const auto movie = writers.endingWith(baseName + ".mov");
    ASSERT_TRUE(movie);
    // The frame fixes time zero, but the writer takes nothing and cannot
    // finish a movie without frames.
    movie->refuseAppends = true;
    movie->finishSucceeds = false;
    movie->finishError = QStringLiteral("no frames");
    deliverFrame(capture->firstScreenStream());
    // An appended count would never come for a refused frame, so the wait looks for the attempt or
    // for the session start instead.
    ASSERT_TRUE(testing_support::spinUntil([&] { return !movie->appends().empty() || movie->sessionStart; }));
    // Let the mixer write some sound from time zero on.
    testing_support::spinUntil([] { return false; }, std::chrono::milliseconds(100));

    // The wait just before uses a condition that is never true and simply lets 100 milliseconds
    // pass. Stopping at once could leave the WAV files without sound.
    const CaptureError error = stopFailure();
    EXPECT_EQ(error.kind(), CaptureError::Kind::writerFailed);
    // A picture did arrive, so this differs from a recording without frames, whose folder is
    // removed: the movie is lost, but both sound files stay.
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + baseName + " system.wav"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + baseName + " mic.wav"));
}

TEST_F(RecordingRoadTest, FramesLeftOutAboveOnePercentBecomeOneProblemLineAndTheCountsAreKept)
{
    // The total is converted plus skipped, and the missing frames are skipped plus refused.
    // Refused frames were converted first, so they are not added to the total again.
    struct Case {
        const char* name;
        int64_t converted; // as the capture reports it
        int64_t skipped;
        int refused; // frames the writer refuses after the first
        std::optional<QString> line;
    };
    // The limit is strict: 1 of 100 is exactly one percent and gives no line, 2 of 100 does. In
    // the last case 1 of 201 and 2 of 201 are each below one percent, and only their sum, 3 of 201
    // or about 1.5 percent, crosses it.
    const Case cases[] = {
        { "nothing left out", 100, 0, 0, std::nullopt },
        { "one percent skipped is no problem", 99, 1, 0, std::nullopt },
        { "skipped for lack of a buffer", 98, 2, 0,
          QStringLiteral("The video is missing 2 of its 100 frames: the screen could not be encoded fast enough.") },
        { "refused by the writer", 50, 0, 3,
          QStringLiteral("The video is missing 3 of its 50 frames: the screen could not be encoded fast enough.") },
        { "both add up", 200, 1, 2,
          QStringLiteral("The video is missing 3 of its 201 frames: the screen could not be encoded fast enough.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("out")).removeRecursively();
        await(engine->startRecording(config()));
        const auto stream = capture->lastStream();
        // Taken as the newest writer and not by name: the folder is cleared for each case, so the
        // same name comes back and several writers end in it.
        const auto movie = writers.all().back();
        deliverFrame(stream);
        ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
        // Set after the first frame was accepted, so that the movie has a picture and can be
        // finished, and every later frame counts as refused.
        movie->refuseAppends = true;
        for (int i = 0; i < c.refused; ++i) {
            // The short pause gives the frames different times.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            deliverFrame(stream);
        }
        ASSERT_TRUE(testing_support::spinUntil([&] { return movie->refusedFrameCount() == c.refused; }));
        // Replaces the numbers the fake capture reports, independently of the few frames really
        // delivered. This must happen before the stop, which reads them.
        stream->setScreenCounts({ c.converted, c.skipped });

        const RecordingOutput output = await(engine->stopRecording());
        // The capture's numbers come first, followed by the one frame the writer took and the
        // frames it refused. They are kept even when too few frames are missing for a warning.
        const ScreenFrameCounts expected { c.converted, c.skipped, 1, c.refused, 1, 1 };
        EXPECT_EQ(engine->lastScreenFrameCounts(), expected);
        if (!c.line) {
            EXPECT_FALSE(output.problemsWarning) << output.problemsWarning->en.toStdString();
            continue;
        }
        ASSERT_TRUE(output.problemsWarning);
        // One line of the whole recording, without a time.
        EXPECT_TRUE(output.problemsWarning->en.endsWith(u'\n' + *c.line)) << output.problemsWarning->en.toStdString();
        // The total comes first and the missing frames second, as in English: "both add up" fills
        // in 201 and 3.
        EXPECT_TRUE(output.problemsWarning->zh.endsWith(QStringLiteral("\n影片少了 %1 格畫面中的 %2 格：畫面編碼的速度跟不上。")
                                                            .arg(c.converted + c.skipped)
                                                            .arg(c.skipped + c.refused)));
        EXPECT_TRUE(output.problemsWarning->ja.endsWith(
            QStringLiteral("\n映像の %1 フレームのうち %2 フレームが欠けています：画面のエンコードが追いつきませんでした。")
                .arg(c.converted + c.skipped)
                .arg(c.skipped + c.refused)));
    }
}

// A file that can no longer be written is reported as it happens, with what
// went wrong before, and the recording goes on with the others; the stop then
// says which files were cut, and does not call the cut movie saved.
TEST_F(RecordingRoadTest, FilesThatCanNoLongerBeWrittenAreReportedAtOnceAndAtTheStop)
{
    // Guards the list of reports, because the engine may call back on another thread while the
    // test reads.
    std::mutex mutex;
    QStringList reports;
    engine->setOnRecordingProblems([&](VKText problemsSoFar) {
        std::lock_guard lock(mutex);
        reports << problemsSoFar.en;
    });
    // The newest report is enough, since each one repeats the problems before it. Before the first
    // report this gives an empty string, in which the searches below find nothing.
    const auto lastReport = [&] {
        std::lock_guard lock(mutex);
        return reports.isEmpty() ? QString() : reports.last();
    };
    await(engine->startMonitoring(QStringLiteral("mic-1")));
    RecordingConfig c = config();
    c.cameras = { { 1, "cam-b", "Side", false, false } };
    await(engine->startRecording(c));
    deliverFrame(capture->lastStream());
    const auto movie = writers.endingWith(baseName + ".mov");
    ASSERT_TRUE(testing_support::spinUntil([&] { return movie->appendedFrameCount() == 1; }));
    const auto deliverCameraFrame = [&] {
        cameras->latest("cam-b")->deliver({ PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 480), HostClock::shared()->now() });
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    deliverCameraFrame();
    // A function and not a stored pointer, so that each call looks again; the writer may not be
    // there when first asked for.
    const auto cameraMovie = [&] { return writers.endingWith(baseName + " cam1 Side.mov"); };
    ASSERT_TRUE(testing_support::spinUntil([&] { return cameraMovie() && cameraMovie()->appendedFrameCount() >= 1; }));

    {
        // The WAV files outgrow the limit within a second of sound.
        const FileSizeLimit full(100'000);
        ASSERT_TRUE(full.applied());
        ASSERT_TRUE(testing_support::spinUntil([&] {
            return lastReport().contains(QStringLiteral("An audio file could not be written any further; it keeps what was written before: ") + baseName);
        }));
    }
    // Problem lines reported during a recording begin with a time. The seconds are left open, so
    // 0:03 and 0:07 both match, as long as the problem comes within the first ten seconds.
    EXPECT_TRUE(lastReport().startsWith(QStringLiteral("Problems while recording (what can still be written goes on being recorded):\n0:0")))
        << lastReport().toStdString();

    movie->fail(QStringLiteral("No space left on device"));
    // Another frame after the failure makes the engine meet the failed writer while still
    // recording, so the report comes now and not at the stop. The camera below is handled the same
    // way.
    deliverFrame(capture->lastStream());
    ASSERT_TRUE(testing_support::spinUntil([&] {
        return lastReport().contains(QStringLiteral("The video file could not be written any further; it keeps what was written before: No space left on device"));
    })) << lastReport().toStdString();
    cameraMovie()->fail(QStringLiteral("No space left on device"));
    deliverCameraFrame();
    ASSERT_TRUE(testing_support::spinUntil([&] {
        return lastReport().contains(QStringLiteral("The video file of camera Side（cam1） could not be written any further"));
    })) << lastReport().toStdString();
    EXPECT_TRUE(lastReport().contains(QStringLiteral("An audio file could not be written any further"))) << "the earlier problem stays";

    // Written out here instead of using stopFailure(), which hands back the cause alone; this test
    // needs the text of the whole failure and the kept output.
    try {
        await(engine->stopRecording());
        ADD_FAILURE() << "the stop succeeded";
    } catch (const RecordingStopFailure& failure) {
        // With the movie cut as well, the text says so in brackets; when just the audio fails, the
        // same message says that the video was saved.
        EXPECT_TRUE(failure.text().en.startsWith(
            QStringLiteral("Could not write the audio file (the video file was not saved completely either): ") + baseName))
            << failure.text().en.toStdString();
        // The kept files come with what became of them.
        ASSERT_TRUE(failure.kept().problemsWarning);
        const QString problems = failure.kept().problemsWarning->en;
        EXPECT_TRUE(problems.startsWith(QStringLiteral("Problems during the recording (the files that were saved are kept):\n")));
        // The lines are searched one by one because each has its own time in front. The conversion
        // from UTF-8 matters for the full-width brackets in the camera's name.
        for (const char* line : { "An audio file could not be written any further", "The video file could not be written any further",
                                  "The video file of camera Side（cam1） could not be written any further" })
            EXPECT_TRUE(problems.contains(QString::fromUtf8(line))) << line << "\n" << problems.toStdString();
        // The cut camera movie is named twice: among the problems, as something that happened
        // during the recording, and in the camera warning, as a file that is not complete.
        ASSERT_TRUE(failure.kept().cameraWarning);
        EXPECT_TRUE(failure.kept().cameraWarning->en.startsWith(QStringLiteral("A camera file was not saved completely")));
    }
}
