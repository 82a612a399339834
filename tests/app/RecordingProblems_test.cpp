/*
 * Checks what a user is told and which files are listed when a recording meets trouble: a lost
 * camera, a capture that stops itself, a writer that fails midway, or one that fails at the stop.
 * Each case builds its own fixture, starts a recording, feeds it pictures and one transcript
 * segment, causes the trouble and stops. The fixture keeps hold of the fakes it hands to the
 * engine and the model, so the test can steer them meanwhile. Results arrive through the event
 * loop, so steps wait for a condition or drain events before reading them.
 */
#include "app/AppModel.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "fakes/FakeCameraSystem.h"
#include "fakes/FakeCaptureSystem.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/FakePermissionBroker.h"
#include "fakes/FakeSubtitleExporter.h"
#include "fakes/FakeTranscriptionService.h"
#include "fakes/FakeTranslationService.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/MemoryDefaults.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::spinUntil;
using Kind = AppModel::Phase::Kind;

// A recording through the model and the engine itself, on fakes of the
// platform and of the transcript services.
class Road {
public:
    Road()
    {
        // The shared defaults are process-wide, so a fresh store goes in before the model is built
        // and no setting carries over from the case before.
        Defaults::setShared(std::make_shared<MemoryDefaults>());
        // The number 7 is what the target id display-7 further down refers to.
        capture->content.displays = { FakeCaptureSystem::makeDisplay(7, 640, 360) };
        cameras->setDevices({ FakeCameraSystem::camera("cam-a", "Desk") });
        EnginePlatform platform;
        platform.cameraHotplug = std::make_unique<FakeCameraHotplug>();
        platform.capture = capture;
        platform.permissions = std::make_shared<FakePermissionBroker>();
        platform.cameras = cameras;
        platform.movieWriters = writers.factory();
        engine = std::make_shared<ScreenRecordingEngine>(std::move(platform));
        model = std::make_unique<AppModel>(engine, transcriber, std::make_shared<FakeTranslationService>(), exporter,
                                           std::make_shared<FakeClock>());
        testing_support::await(model->refreshSources());
        model->setOutputDirectory(dir.filePath("out"));
        model->setSelectedLocaleID(QStringLiteral("en-US"));
        model->setSelectedTargetID(QStringLiteral("display-7"));
        model->setSelectedMicrophoneID(std::nullopt);
        model->setCameraEnabled(1, true);
        model->setCameraDevice(1, QStringLiteral("cam-a"));
        testing_support::drainEvents(40);
    }

    ~Road()
    {
        // The restarts after the stop finish before the model goes: each round
        // waits behind the engine operations queued so far.
        for (int round = 0; round < 3; ++round) {
            testing_support::drainEvents(40);
            testing_support::await(engine->stopMonitoring());
        }
        testing_support::drainEvents(40);
        // The model goes before the engine it shares, and both go while the fakes are still held.
        model.reset();
        engine.reset();
    }

    // Time zero, then a few pictures of the camera into its movie.
    void recordSomething()
    {
        auto sample = std::make_shared<ScreenSample>();
        sample->status = FrameStatus::complete;
        sample->pixelBuffer = PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 360);
        sample->presentationTime = HostClock::shared()->now();
        capture->firstScreenStream()->deliverScreen(sample);
        // movie() stays null until the recording folder and its writer exist, so the condition
        // tests it before counting.
        ASSERT_TRUE(spinUntil([&] { return movie() && movie()->appendedFrameCount() == 1; }));
        for (int i = 0; i < 3; ++i) {
            cameras->latest("cam-a")->deliver({ PixelBuffer::create(PixelFormat::nv12VideoRange, 640, 480),
                                                HostClock::shared()->now() });
            // The condition never holds, so this waits out the 40 ms and spaces the time stamps of
            // the three pictures.
            spinUntil([] { return false; }, std::chrono::milliseconds(40));
        }
        // The count is a lower bound: three pictures were delivered, and one in the file is enough
        // to go on.
        ASSERT_TRUE(spinUntil([&] {
            const auto camera = writers.endingWith(QStringLiteral(" cam1 Desk.mov"));
            return camera && camera->appendedFrameCount() >= 1;
        }));
        // What the real writers would have put on disk by now.
        for (const auto& writer : { movie(), writers.endingWith(QStringLiteral(" cam1 Desk.mov")) }) {
            // QFile flushes and closes when it leaves scope, so each file has its bytes before the
            // next one is opened.
            QFile file(writer->path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("ftyp");
        }
    }

    // Finds the main movie's writer by name: a folder X holds X.mov, while the camera's file ends
    // in " cam1 Desk.mov" and so does not match. Taking the first folder is enough because a Road
    // makes one recording. Null while there is no folder yet.
    std::shared_ptr<FakeMovieWriter> movie() const
    {
        const auto found = QDir(dir.filePath("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return found.isEmpty() ? nullptr : writers.endingWith(found.first() + QStringLiteral(".mov"));
    }

    // Full path of the recording's folder, or an empty string before the recording has made one.
    QString folder() const
    {
        const auto found = QDir(dir.filePath("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return found.isEmpty() ? QString() : dir.filePath("out/" + found.first());
    }

    // Declared first and so destroyed last: QTemporaryDir deletes its contents, which must wait
    // until the engine and the model are gone.
    QTemporaryDir dir;
    FakeMovieWriters writers;
    std::shared_ptr<FakeCaptureSystem> capture = std::make_shared<FakeCaptureSystem>();
    std::shared_ptr<FakeCameraSystem> cameras = std::make_shared<FakeCameraSystem>();
    std::shared_ptr<FakeTranscriptionService> transcriber = std::make_shared<FakeTranscriptionService>();
    std::shared_ptr<FakeSubtitleExporter> exporter = std::make_shared<FakeSubtitleExporter>();
    std::shared_ptr<ScreenRecordingEngine> engine;
    std::unique_ptr<AppModel> model;
};

}

TEST(RecordingProblems, AreReportedInOneBannerAndTheTranscriptIsSavedBesideTheMovie)
{
    struct Case {
        const char* name;
        // Causes the trouble. It runs after pictures and transcript have arrived and before the
        // stop is asked for.
        std::function<void(Road&)> meanwhile;
        // The end of the banner's English text.
        QString banner;
        // True when the stop itself fails; the banner then does not have to open with the text
        // about problems during the recording.
        bool stopFailed;
    };
    const Case cases[] = {
        { "camera unplugged", [](Road& road) { road.cameras->latest("cam-a")->unplug(); },
          QStringLiteral("Camera Desk（cam1） was disconnected; its file shows its last picture from then on."), false },
        { "screen capture stopped by itself",
          [](Road& road) {
              // The description given here must come back inside the banner, between the two fixed
              // sentences.
              road.capture->firstScreenStream()->stopByItself(PlatformError(QStringLiteral("X11"), 3, QStringLiteral("The window was closed")));
          },
          QStringLiteral("The screen capture stopped: The window was closed. The video shows its last picture from then on; the sound went on."), false },
        { "writer failure mid-recording", [](Road& road) { road.movie()->fail(QStringLiteral("No space left on device")); },
          QStringLiteral("The video file could not be written any further; it keeps what was written before: No space left on device"), false },
        { "engine stop failure",
          [](Road& road) {
              // Only the finish is set to fail, so the recording runs undisturbed until the stop
              // closes the movie.
              road.movie()->finishSucceeds = false;
              road.movie()->finishError = QStringLiteral("No space left on device");
          },
          QStringLiteral("An error occurred while saving: Could not write the video file: No space left on device"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road road;
        road.model->toggleRecording();
        ASSERT_TRUE(spinUntil([&] { return road.model->phase().is(Kind::recording); }));
        road.recordSomething();
        road.transcriber->emitFinal({ QUuid::createUuid(), 0, 1, QStringLiteral("kept"), std::nullopt, std::nullopt });
        c.meanwhile(road);
        // A folder out/X gives the movie path out/X/X.mov, which the exporter and the file list
        // are compared with below.
        const QString folder = road.folder();
        const QString movie = folder + "/" + QFileInfo(folder).fileName() + ".mov";

        road.model->toggleRecording();
        ASSERT_TRUE(spinUntil([&] { return road.model->phase().is(Kind::idle); }));
        // Whatever is still queued when the phase turns idle gets to run before the banner and the
        // lists are read.
        testing_support::drainEvents(40);

        // Never a plain success.
        ASSERT_TRUE(road.model->errorMessage());
        // Only the end is compared, because the text before it can hold a time that varies between
        // runs.
        EXPECT_TRUE(road.model->errorMessage()->en.endsWith(c.banner)) << road.model->errorMessage()->en.toStdString();
        if (!c.stopFailed) {
            // The trailing 0:0 is the start of the problem's time: it fits 0:00 to 0:09 and leaves
            // the last digit open, so a slow run still passes within the first ten seconds.
            EXPECT_TRUE(road.model->errorMessage()->en.startsWith(
                QStringLiteral("Problems during the recording (the files that were saved are kept):\n0:0")));
        }
        // The transcript is saved beside the movie either way (last by the stop's
        // export, after any saves while recording), and the files are listed.
        ASSERT_FALSE(road.exporter->calls.isEmpty());
        EXPECT_EQ(road.exporter->calls.last().video, movie);
        // The single segment is the "kept" one emitted before the trouble.
        EXPECT_EQ(road.exporter->calls.last().segments.size(), 1);
        const QList<FilePath> listed = road.model->lastOutputFiles();
        const QList<FilePath> subtitles = FakeSubtitleExporter::filesFor(movie);
        // The subtitles must be the tail of the list, in order: with five files listed and two
        // subtitles, mid(3) has to equal those two.
        EXPECT_EQ(listed.mid(listed.size() - subtitles.size()), subtitles);
        EXPECT_TRUE(listed.contains(folder + "/" + QFileInfo(folder).fileName() + " system.wav"));
        EXPECT_TRUE(listed.contains(movie));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}
