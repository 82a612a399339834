#pragma once

#include "app/AppModel.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRecordingEngine.h"
#include "fakes/FakeSubtitleExporter.h"
#include "fakes/FakeTranscriptionService.h"
#include "fakes/FakeTranslationService.h"
#include "platform/settings/Defaults.h"
#include "platform/settings/MemoryDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The model over the four fakes, virtual time and the in-memory defaults.
class AppModelTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeRecordingEngine> engine = std::make_shared<FakeRecordingEngine>();
    std::shared_ptr<FakeTranscriptionService> transcriber = std::make_shared<FakeTranscriptionService>();
    std::shared_ptr<FakeTranslationService> translator = std::make_shared<FakeTranslationService>();
    std::shared_ptr<FakeSubtitleExporter> exporter = std::make_shared<FakeSubtitleExporter>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<AppModel> model;

    static const inline CameraDevice cameraA { QStringLiteral("cam-a"), QStringLiteral("Camera A") };
    static const inline CameraDevice cameraB { QStringLiteral("cam-b"), QStringLiteral("Camera B") };
    static const inline MicrophoneDevice micA { QStringLiteral("mic-a"), QStringLiteral("Microphone A") };
    static const inline MicrophoneDevice micB { QStringLiteral("mic-b"), QStringLiteral("Microphone B") };

    static CaptureTarget display(uint32_t n)
    {
        const QString name = QStringLiteral("Display %1").arg(n);
        return { QStringLiteral("display-%1").arg(n), CaptureTarget::Kind::display, n, { name, name, name } };
    }
    static CaptureTarget window(uint32_t n)
    {
        const QString name = QStringLiteral("Window %1").arg(n);
        return { QStringLiteral("window-%1").arg(n), CaptureTarget::Kind::window, n, { name, name, name } };
    }
    static TranscriptSegment segment(const QString& original, double start = 0)
    {
        return { QUuid::createUuid(), start, start + 1, original, std::nullopt, std::nullopt };
    }

    static MemoryDefaults& defaults() { return static_cast<MemoryDefaults&>(Defaults::shared()); }
    static void seedDefaults(const QJsonObject& values) { Defaults::setShared(std::make_shared<MemoryDefaults>(values)); }

    AppModel& makeModel()
    {
        model = std::make_unique<AppModel>(engine, transcriber, translator, exporter, clock);
        return *model;
    }

    // A model whose sources have been listed: display 1, window 7; cameras A, B; microphones A, B.
    AppModel& makeModelWithSources()
    {
        engine->targets = { display(1), window(7) };
        engine->cameras = { cameraA, cameraB };
        engine->microphones = { micA, micB };
        makeModel();
        testing_support::await(model->refreshSources());
        settle();
        return *model;
    }

    // Runs the event loop until every posted task has had its turns.
    static void settle() { testing_support::drainEvents(40); }

    void TearDown() override
    {
        settle();
        model.reset();
        settle();
    }
};

using Kind = AppModel::Phase::Kind;

// A model ready to record: sources listed, an output folder in a scratch
// folder, camera slot 1 on; the engine answers a stop with files in there.
class AppModelRecordingTest : public AppModelTest {
protected:
    QTemporaryDir scratch;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        engine->output = { scratch.filePath("rec"), scratch.filePath("rec/rec.mov"), scratch.filePath("rec/rec mic.wav"), scratch.filePath("rec/rec system.wav"), { scratch.filePath("rec/rec cam1.mov") }, std::nullopt, std::nullopt };
        putOnDisk(engine->output);
        makeModelWithSources();
        model->setOutputDirectory(scratch.filePath("out/nested"));
        model->setSelectedLocaleID(QStringLiteral("en-US"));
        model->setCameraEnabled(1, true);
        settle();
    }

    // The recording's files, as the engine would leave them.
    static void putOnDisk(const RecordingOutput& output)
    {
        ASSERT_TRUE(QDir().mkpath(output.folder));
        for (const FilePath& path : output.allFiles()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("recorded");
        }
    }

    void startAndWait()
    {
        model->toggleRecording();
        ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(Kind::recording); }));
    }

    // The live saves are written on a thread of their own: waits until those
    // made so far have reached the exporter.
    void settleLiveSaves()
    {
        settle();
        model->flushLiveTranscript();
    }

    void stopAndWait()
    {
        ASSERT_TRUE(model->phase().is(Kind::recording));
        model->toggleRecording();
        ASSERT_TRUE(model->phase().is(Kind::finishing));
        ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(Kind::idle); }));
        settle();
    }
};
