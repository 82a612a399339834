/*
 * Takes a model through whole recordings against a fake engine, transcriber, translator, exporter
 * and clock, and checks the phase, the banner, the listed files and the calls that reach the
 * fakes. Many tests hold one fake call by name, act while the model is suspended in it, then open
 * it and wait with spinUntil. A check that nothing more happened comes after settle(), so that
 * queued work has had its turn. Counts are often taken just before the step under test and
 * compared afterwards, because the launch and earlier steps add calls of their own.
 */
#include "AppModelFixture.h"
#include "engine/CaptureError.h"
#include "platform/logging/LogFile.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using testing_support::await;
using testing_support::spinUntil;

namespace {

// A folder whose writes take as long as the test wants: an export waits while
// the folder is held, and notes the thread it was made on.
struct SlowFolder {
    // Guards held, waiting and threads, which the test's thread and the exporting threads share.
    // Each method takes it before touching them.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Writes now inside write(). An open folder lets a write through without releasing the lock,
    // so a reader that sees 1 has found a write that met a held folder. It can stay 1 for a moment
    // after hold(false), until that thread wakes.
    int waiting = 0;
    // One id for each call of write(), in the order they entered and with repeats kept, so that
    // index i belongs to the i-th write.
    std::vector<std::thread::id> threads;

    // Waiting writes sleep on the condition variable, so without the notify a release would leave
    // them there until their time runs out. A write woken by hold(true) finds the folder still
    // held and goes back to waiting.
    void hold(bool on)
    {
        std::lock_guard lock(mutex);
        held = on;
        changed.notify_all();
    }
    int writesWaiting()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
    // Returns a copy made under the lock, so the caller can walk it while another write adds its
    // id.
    std::vector<std::thread::id> writers()
    {
        std::lock_guard lock(mutex);
        return threads;
    }
    // Bounded, so that a write on the GUI thread fails the test instead of hanging it.
    void write()
    {
        // A unique_lock, because wait_for has to give the mutex up while it sleeps. Otherwise
        // hold() and writesWaiting() would block on the very write they are meant to release or
        // count.
        std::unique_lock lock(mutex);
        threads.push_back(std::this_thread::get_id());
        ++waiting;
        // The condition is tested before the first sleep, so an open folder costs no wait. The
        // result is not used: after ten seconds the write goes on as if released, and the test's
        // own expectations have to notice.
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return !held; });
        --waiting;
    }
};

}

TEST_F(AppModelRecordingTest, StartPreparesTheTranscriberThenStartsTheEngine)
{
    // Leaves something behind in each place a former recording could, so the checks after the
    // press can tell what a start clears (banner, files, segments) from what it keeps (the
    // translation warning).
    model->setErrorMessage(VKText { "a", "b", "c" });
    model->setLastOutputFiles({ "/old.mov" });
    transcriber->emitFinal(segment("from before"));
    settle();
    ASSERT_EQ(model->segments().size(), 1);
    model->setTranslationWarning(VKText { "w", "w", "w" });
    // With the engine's start held, the model cannot get past preparing, so the phase and the
    // calls made so far can be checked without a race.
    const auto engineStart = engine->hold("startRecording");

    model->toggleRecording();
    model->toggleRecording(); // the second press lands in preparing
    // No event loop turn lies between the presses and these checks. The clearing and the creation
    // of the nested output folder must therefore happen inside toggleRecording() itself, before it
    // first suspends.
    EXPECT_TRUE(model->phase().is(Kind::preparing));
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(model->lastOutputFiles().isEmpty());
    EXPECT_TRUE(model->segments().isEmpty());
    EXPECT_TRUE(model->translationWarning()) << "the warning is not a result of the last recording";
    EXPECT_TRUE(QDir(scratch.filePath("out/nested")).exists());

    ASSERT_TRUE(spinUntil([&] { return engineStart->waiting() == 1; }));
    // Taken once the engine's start has been reached: the transcriber is already prepared and
    // started by then, and the second press has added no calls of its own.
    EXPECT_EQ(transcriber->calls(), (QStringList { "prepare", "start" }));
    EXPECT_EQ(transcriber->prepareCalls, QList<SpeechLocale> { { "en-US" } });
    EXPECT_EQ(transcriber->startCalls, QList<SpeechLocale> { { "en-US" } });
    ASSERT_EQ(engine->startRecordingCalls.size(), 1);
    const RecordingConfig& config = engine->startRecordingCalls.first();
    EXPECT_EQ(config.target, display(1));
    EXPECT_EQ(config.microphoneID, QStringLiteral("mic-a"));
    EXPECT_EQ(config.outputDirectory, scratch.filePath("out/nested"));
    EXPECT_EQ(config.baseName, QStringLiteral("Recording 2025-03-05 14.07.09"));
    EXPECT_EQ(config.cameras, (QList<CameraSelection> { { 1, "cam-a", "Camera A", false, false } }));

    // Time passes while the engine's start is still held. The phase must carry the time read after
    // that start returned; a time taken at the press would be three seconds behind wallNow and
    // fail the comparison.
    clock->wallNow = clock->wallNow.addSecs(3);
    engineStart->open();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::recording); }));
    EXPECT_EQ(model->phase(), AppModel::Phase::recording(clock->wallNow));
    EXPECT_EQ(transcriber->prepareCalls.size(), 1);
}

TEST_F(AppModelRecordingTest, WhatTheStartTellsOfItsSourceIsShownAndTheTargetsItChangedAreListed)
{
    const auto engineStart = engine->hold("startRecording");
    model->toggleRecording();
    ASSERT_TRUE(spinUntil([&] { return engineStart->waiting() == 1; }));

    // The desktop's dialog is shown again, and the model is told why.
    const VKText notice { "again-zh", "again-en", "again-ja" };
    engine->emitSourceNotice(notice);
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage() == notice; }));

    // What was chosen there is kept: listed at once, the selection kept.
    const QList<CaptureTarget> before = model->targets();
    const CaptureTarget kept { CaptureTarget::desktopChoiceID(1), CaptureTarget::Kind::window, 1, { "kept", "kept", "kept" } };
    engine->targets << kept;
    engine->emitTargetsChanged();
    ASSERT_TRUE(spinUntil([&] { return model->targets().contains(kept); }));
    // Compared as a whole list: the new target comes last, and no earlier target is lost, repeated
    // or moved.
    EXPECT_EQ(model->targets(), before + QList<CaptureTarget> { kept });
    EXPECT_EQ(model->selectedTargetID(), QStringLiteral("display-1"));
    // One listing filled the list before the press and one answers the change signal. A third
    // would mean that the notice or the start lists the targets as well.
    EXPECT_EQ(engine->count(QStringLiteral("availableTargets")), 2);

    engineStart->open();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::recording); }));
    EXPECT_EQ(model->errorMessage(), notice);

    // Only a start in progress is explained.
    engine->emitSourceNotice(VKText { "late", "late", "late" });
    settle();
    EXPECT_EQ(model->errorMessage(), notice);
}

TEST_F(AppModelRecordingTest, NoTargetShowsTheBannerAndKeepsTheLastResults)
{
    model->setLastOutputFiles({ "/old.mov" });
    // An id that matches no listed target counts as no choice. The refusal comes before the start
    // clears anything or reaches the transcriber, which is why the old output files are still
    // there afterwards.
    model->setSelectedTargetID(QStringLiteral("window-99"));
    model->toggleRecording();
    settle();
    EXPECT_TRUE(model->phase().is(Kind::idle));
    EXPECT_EQ(model->errorMessage(),
              (VKText { "請先選擇要錄的螢幕或視窗。", "Choose a screen or window to record first.",
                        "収録する画面またはウインドウを先に選択してください。" }));
    EXPECT_EQ(model->lastOutputFiles(), QList<FilePath> { "/old.mov" });
    EXPECT_TRUE(transcriber->calls().isEmpty());
    EXPECT_TRUE(engine->startRecordingCalls.isEmpty());
}

TEST_F(AppModelRecordingTest, NoTargetAfterAFailedListingStillSaysWhyTheListIsEmpty)
{
    // The listing both fails and has nothing to offer. Clearing the failure further down still
    // leaves an empty list, so the later press is refused as well.
    engine->targets = {};
    engine->fail("availableTargets", fakeError({ "請安裝入口", "install a portal", "ポータルを入れて" }));
    await(model->refreshSources());
    // As on a first launch, where a failed listing leaves nothing to choose.
    model->setSelectedTargetID(std::nullopt);
    // Takes away the banner the failed listing left. The reason in the next banner must then come
    // from what the model remembers of that listing, not from text still on show.
    model->setErrorMessage(std::nullopt);
    model->toggleRecording();
    settle();
    EXPECT_EQ(model->errorMessage(),
              (VKText { "請先選擇要錄的螢幕或視窗。\n無法取得螢幕清單：請安裝入口",
                        "Choose a screen or window to record first.\nCould not get the list of screens: install a portal",
                        "収録する画面またはウインドウを先に選択してください。\n画面の一覧を取得できませんでした：ポータルを入れて" }));

    // Once a listing succeeds, the reason is gone with it.
    engine->clearFailure("availableTargets");
    // The listing now succeeds with no targets. The press is refused again, and comparing the
    // whole English text shows that the second line with the reason is gone.
    await(model->refreshSources());
    model->toggleRecording();
    settle();
    EXPECT_EQ(model->errorMessage()->en, QStringLiteral("Choose a screen or window to record first."));
    EXPECT_TRUE(engine->startRecordingCalls.isEmpty());
}

TEST_F(AppModelRecordingTest, FailedStartStopsTheTranscriberAndReturnsToIdle)
{
    // A plain file where a folder is needed: "blocker/sub" cannot be created below it, whatever
    // rights the test runs with, so the start fails at its first step.
    QFile blocker(scratch.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        const char* name;
        std::function<void()> breakIt;
        // The full list of calls in order. "stop" ends each of them, even where the output folder
        // failed and the transcriber had not been prepared: a failed start cleans up without
        // asking how far it got.
        QStringList transcriberCalls;
        std::optional<VKText> banner; // checked whole when given
    };
    const VKText why { "原因", "reason", "理由" };
    const VKText banner { "無法開始錄影：原因", "Could not start recording: reason", "収録を開始できませんでした：理由" };
    const QList<Case> cases {
        { "output folder", [&] { model->setOutputDirectory(scratch.filePath("blocker/sub")); }, { "stop" }, std::nullopt },
        { "prepare", [&] { transcriber->fail("prepare", fakeError(why)); }, { "prepare", "stop" }, banner },
        { "transcriber start", [&] { transcriber->fail("start", fakeError(why)); }, { "prepare", "start", "stop" }, banner },
        { "engine start", [&] { engine->fail("startRecording", fakeError(why)); }, { "prepare", "start", "stop" }, banner },
    };
    for (const Case& c : cases) {
        // New fakes for each case, so that the call lists start empty and the failure set by the
        // last case is gone. SetUp() has to follow, because the model must be built on these two
        // and not on the former pair.
        engine = std::make_shared<FakeRecordingEngine>();
        transcriber = std::make_shared<FakeTranscriptionService>();
        SetUp();
        model->setLastOutputFiles({ "/old.mov" });
        c.breakIt();
        // Counted after the setup, since the launch makes such calls too. A start that fails must
        // add none: the two counts are compared again once the model is idle.
        const qsizetype monitoring = engine->startMonitoringCalls.size();
        const qsizetype sessions = engine->setCamerasCalls.size();

        model->toggleRecording();
        ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); })) << c.name;
        // A restart of monitoring or of the cameras would come after the return to idle, so it
        // gets its chance to show before the counts are compared.
        settle();
        EXPECT_EQ(transcriber->calls(), c.transcriberCalls) << c.name;
        ASSERT_TRUE(model->errorMessage()) << c.name;
        // The test does not choose the reason given for the output folder, so that case checks the
        // prefix alone. The other three fail with a known text and are compared in all three
        // languages.
        if (c.banner)
            EXPECT_EQ(model->errorMessage(), c.banner) << c.name;
        else
            EXPECT_TRUE(model->errorMessage()->en.startsWith("Could not start recording: ")) << c.name;
        EXPECT_TRUE(model->lastOutputFiles().isEmpty()) << c.name;
        EXPECT_EQ(engine->startMonitoringCalls.size(), monitoring) << c.name << ": no monitoring restart";
        EXPECT_EQ(engine->setCamerasCalls.size(), sessions) << c.name << ": no camera restart";
    }
}

TEST_F(AppModelRecordingTest, TheLogTellsTheSpeechLocaleAndEachErrorShown)
{
    // Created before the first start, so that the lines of the good recording land in it along
    // with those of the two failures.
    LogFile log(scratch.filePath("state/orvane.log"));
    startAndWait();
    stopAndWait();
    engine->fail("startRecording", fakeError({ "原因", "reason", "理由" }));
    model->toggleRecording();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle) && model->errorMessage(); }));
    // A window that is gone: the banner names it by its title, the log by its id.
    const VKText title { QStringLiteral("私人"), QStringLiteral("Private bank statement"), QStringLiteral("明細") };
    engine->fail("startRecording",
                 std::make_exception_ptr(CaptureError::targetNotFound(title, QStringLiteral("window-4194311"))));
    // This failure ends in idle with a banner just as the one before it did, so the wait asks for
    // the window's title, which only the new banner holds.
    model->toggleRecording();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle) && model->errorMessage()->en.contains(title.en); }));
    // Lines may not have reached the disk yet, and the file is read back through a handle of its
    // own.
    log.flush();
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("I orvane.app [")) && text.contains(QStringLiteral("The recording runs with speech in en-US")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("W orvane.app [")) && text.contains(QStringLiteral("Shown to the user: Could not start recording: reason")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Shown to the user: Could not start recording: Could not find \"window-4194311\".")))
        << text.toStdString();
    // A window's title can give away what the user had open. The whole file is searched, so the
    // title may not slip in through some other line either.
    EXPECT_FALSE(text.contains(title.en)) << text.toStdString();
}

TEST_F(AppModelRecordingTest, StartWaitsInPreparingWhileTheSpeechModelDownloads)
{
    // Stands for a long model download: the start stays suspended in prepare. The press made
    // meanwhile must neither cancel the start nor call prepare a second time.
    const auto download = transcriber->hold("prepare");
    model->toggleRecording();
    ASSERT_TRUE(spinUntil([&] { return download->waiting() == 1; }));
    model->toggleRecording();
    settle();
    EXPECT_TRUE(model->phase().is(Kind::preparing));
    EXPECT_EQ(transcriber->prepareCalls.size(), 1);
    download->open();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::recording); }));
}

TEST_F(AppModelRecordingTest, StopWithoutSpeechListsTheRecordingThenTheSubtitleFiles)
{
    startAndWait();
    engine->cameras = { cameraB }; // camera A was unplugged during the recording
    const qsizetype monitoring = engine->startMonitoringCalls.size();
    stopAndWait();

    EXPECT_EQ(clock->sleeps, 0) << "nothing to wait for";
    ASSERT_EQ(exporter->calls.size(), 1);
    EXPECT_TRUE(exporter->calls[0].segments.isEmpty());
    EXPECT_EQ(exporter->calls[0].video, engine->output.video);
    EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles() + FakeSubtitleExporter::filesFor(engine->output.video));
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->lastRecordingVideo(), engine->output.video);
    EXPECT_EQ(transcriber->calls().last(), QStringLiteral("stop"));
    // Back to idle: monitoring, camera list and sessions restarted.
    EXPECT_EQ(engine->startMonitoringCalls.size(), monitoring + 1);
    EXPECT_EQ(model->cameras(), QList<CameraDevice> { cameraB });
    // Camera A is still the one chosen for slot 1 but is no longer listed, so the sessions restart
    // with an empty list instead of asking for a device that is gone.
    EXPECT_EQ(engine->setCamerasCalls.last(), QStringList {});
}

// A killed recording keeps its finished sentences: while it runs they are
// saved beside the movie the start named, a little after each change and only
// when something changed; the stop's export still writes the final files.
TEST_F(AppModelRecordingTest, FinishedSentencesAreSavedBesideTheMovieWhileRecording)
{
    // Set before the start, because the live saves take the movie's path from what the start
    // reports. The files are put on disk since the stop lists a file only when it exists and is
    // not empty.
    engine->output.video = scratch.filePath("rec/started.mov");
    putOnDisk(engine->output);
    // A finished translation changes the transcript and would cause a save of its own. Held back,
    // the sentences are the only changes, and the saves can be counted exactly.
    translator->holdTranslations = true;
    startAndWait();
    transcriber->emitFinal(segment("first"));
    transcriber->emitFinal(segment("second", 2));
    ASSERT_TRUE(spinUntil([&] { return !exporter->calls.isEmpty(); }));
    settle();
    ASSERT_EQ(exporter->calls.size(), 1) << "one save for changes that came together";
    EXPECT_EQ(exporter->calls[0].video, scratch.filePath("rec/started.mov"));
    EXPECT_EQ(exporter->calls[0].segments.size(), 2);
    // The count after the first save. It has to be higher once the third sentence is saved, which
    // shows that this save too waited on the clock first.
    const int sleeps = clock->sleeps;
    settle();
    EXPECT_EQ(exporter->calls.size(), 1) << "nothing changed since";

    transcriber->emitFinal(segment("third", 4));
    ASSERT_TRUE(spinUntil([&] { return exporter->calls.size() == 2; }));
    EXPECT_EQ(exporter->calls[1].segments.size(), 3);
    EXPECT_GT(clock->sleeps, sleeps) << "saved after a wait, not at once";

    // Translations run one at a time: the next becomes pending after the one before it has ended.
    // The index counts the calls from the start, so 0, 1 and 2 are the first, second and third
    // sentence.
    for (qsizetype call = 0; call < 3; ++call) {
        ASSERT_TRUE(spinUntil([&] { return translator->pending() == 1; }));
        translator->complete(call);
    }
    stopAndWait();
    settle();
    EXPECT_EQ(exporter->calls.last().segments.size(), 3);
    EXPECT_EQ(exporter->calls.last().segments[2].english, QStringLiteral("en:third"));
    EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles() + FakeSubtitleExporter::filesFor(engine->output.video));
    // The stop's export was the last word on this transcript. With no change after it, a live save
    // left over from the recording must not write the files again.
    const qsizetype exports = exporter->calls.size();
    settle();
    EXPECT_EQ(exporter->calls.size(), exports);
}

// A slow or network folder holds the live saves, not the window: they are
// written on a thread of their own, in order, a save still waiting replaced by
// a newer one; the stop's export waits for the one being written and holds the
// last state.
TEST_F(AppModelRecordingTest, LiveSavesWaitForASlowFolderOffTheGuiThreadTheNewestWinning)
{
    translator->holdTranslations = true;
    auto folder = std::make_shared<SlowFolder>();
    // The hook holds its own reference to the folder, so a save still running on its thread after
    // the test body has ended does not touch a destroyed mutex.
    exporter->onExport = [folder] { folder->write(); };
    folder->hold(true);
    startAndWait();
    transcriber->emitFinal(segment("first"));
    ASSERT_TRUE(spinUntil([&] { return folder->writesWaiting() == 1; }));
    bool servedWhileWriting = false;
    bool served = false;
    // A zero timer fires when the GUI thread's event loop gets a turn. It notes whether the save
    // is still held at that moment; a save made on the GUI thread would keep the loop from
    // turning, and the timer would come too late to see it.
    QTimer::singleShot(0, [&] {
        servedWhileWriting = folder->writesWaiting() == 1;
        served = true;
    });
    ASSERT_TRUE(spinUntil([&] { return served; }));
    EXPECT_TRUE(servedWhileWriting) << "the window waited for the folder";

    // Two more states while the first is being written: only the newer is written after it.
    transcriber->emitFinal(segment("second", 2));
    // Lets the save of two sentences take its place behind the held one before the third sentence
    // arrives. Without this both changes could fall into one delay, and the replacing of a waiting
    // save would go untested.
    settle();
    transcriber->emitFinal(segment("third", 4));
    settle();
    folder->hold(false);
    ASSERT_TRUE(spinUntil([&] { return exporter->calls.size() == 2; }));
    settle();
    EXPECT_EQ(exporter->calls.size(), 2);
    EXPECT_EQ(exporter->calls[0].segments.size(), 1);
    EXPECT_EQ(exporter->calls[1].segments.size(), 3);

    // A save still being written when the stop comes: the export follows it.
    folder->hold(true);
    transcriber->emitFinal(segment("fourth", 6));
    ASSERT_TRUE(spinUntil([&] { return folder->writesWaiting() == 1; }));
    model->toggleRecording();
    settle();
    EXPECT_TRUE(model->phase().is(Kind::finishing));
    // The fake adds a call to its list after the hook has returned. The save held just now is
    // therefore not among these 2, and a stop's export that had not waited would show as a third.
    EXPECT_EQ(exporter->calls.size(), 2) << "the export did not wait for the live save";
    folder->hold(false);
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); }));
    settle();
    // In order: the save of one sentence, the one of three, the one of four that was held during
    // the stop, and the stop's own export.
    ASSERT_EQ(exporter->calls.size(), 4);
    EXPECT_EQ(exporter->calls[2].segments.size(), 4);
    EXPECT_EQ(exporter->calls[3].video, engine->output.video);
    EXPECT_EQ(exporter->calls[3].segments.size(), 4);
    // The last is the stop's own export.
    const std::vector<std::thread::id> writers = folder->writers();
    ASSERT_EQ(writers.size(), 4u);
    // The bound i + 1 leaves out the last writer, whose thread is not checked. Written as size() -
    // 1, the unsigned value would wrap round on an empty list.
    for (size_t i = 0; i + 1 < writers.size(); ++i)
        EXPECT_NE(writers[i], std::this_thread::get_id()) << "live save " << i << " on the GUI thread";
}

TEST_F(AppModelRecordingTest, TheLastSentencesAreTranslatedBeforeTheExport)
{
    // Also when the transcriber's stop delivers them and returns without suspending.
    for (const bool suspends : { true, false }) {
        SCOPED_TRACE(suspends ? "stop suspends" : "stop returns at once");
        // Both rounds use the same model and fakes, so exports and sleeps are compared with the
        // counts taken in the round itself and not with fixed numbers.
        transcriber->stopsWithoutSuspending = !suspends;
        startAndWait();
        transcriber->emitFinal(segment("first"));
        // Translated by the time of the stop: only the last words keep the wait waiting.
        settle();
        // Handed over by the transcriber during its stop, so these words enter the transcript
        // after the engine has stopped and still have to be translated before the export.
        transcriber->pendingFinals = { segment("last words", 5) };
        const qsizetype exports = exporter->calls.size();
        const int sleeps = clock->sleeps;
        // The stop's own export, as it stands when the phase returns to idle
        // (a late translation would be saved again after it).
        qsizetype exportsAtIdle = 0;
        // Connected without a receiver object, so the lambda runs inside the signal itself and
        // reads the count at the very change to idle, before a later save can add to it.
        const QMetaObject::Connection watch = QObject::connect(model.get(), &AppModel::phaseChanged, [&] {
            if (model->phase().is(AppModel::Phase::Kind::idle))
                exportsAtIdle = exporter->calls.size();
        });
        stopAndWait();
        // The lambda refers to exportsAtIdle, which ends with this round. Left connected, it would
        // write to a dead variable when the next round changes phase.
        QObject::disconnect(watch);

        // Also guards the index below: had idle not been seen, the count would still be 0 and the
        // index -1.
        ASSERT_GT(exportsAtIdle, exports);
        const QList<TranscriptSegment>& exported = exporter->calls[exportsAtIdle - 1].segments;
        ASSERT_EQ(exported.size(), 2);
        EXPECT_EQ(exported[1].original, QStringLiteral("last words"));
        EXPECT_EQ(exported[1].english, QStringLiteral("en:last words"));
        EXPECT_EQ(exported[1].japanese, QStringLiteral("ja:last words"));
        EXPECT_GT(clock->sleeps, sleeps);
    }
}

TEST_F(AppModelRecordingTest, HangingTranslationIsExportedAfterSixtySecondsAndSavedAgainWhenItEnds)
{
    translator->holdTranslations = true;
    startAndWait();
    transcriber->emitFinal(segment("slow sentence"));
    ASSERT_TRUE(spinUntil([&] { return translator->pending() == 1; }));
    // The live save of the untranslated sentence has to be done before the counts are taken, or it
    // would be mistaken for the stop's export.
    settleLiveSaves();
    const int sleepsBeforeStop = clock->sleeps;
    const qsizetype exportsBeforeStop = exporter->calls.size();

    model->toggleRecording();
    // Ten sleeps in, the stop is waiting for the translation, so the clock is set back in the
    // middle of the wait. A deadline on the wall clock would then lie an hour further off, 18000
    // more steps of 0.2 s.
    ASSERT_TRUE(spinUntil([&] { return clock->sleeps >= 10; }));
    // A wall-clock step back must not stretch the wait.
    clock->wallNow = clock->wallNow.addSecs(-3600);
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); }));
    EXPECT_EQ(clock->sleeps - sleepsBeforeStop, 300) << "60 s in steps of 0.2 s";
    ASSERT_EQ(exporter->calls.size(), exportsBeforeStop + 1);
    EXPECT_FALSE(exporter->calls.last().segments[0].english);
    EXPECT_EQ(model->lastOutputFiles().size(), engine->output.allFiles().size() + 4);

    // The translation ends after the model is back in idle. That writes the same movie's subtitle
    // files once more, now with the English text, and adds nothing to the list of output files.
    translator->complete(0);
    ASSERT_TRUE(spinUntil([&] { return exporter->calls.size() == exportsBeforeStop + 2; }));
    EXPECT_EQ(exporter->calls.last().segments[0].english, QStringLiteral("en:slow sentence"));
    EXPECT_EQ(exporter->calls.last().video, engine->output.video);
    EXPECT_EQ(model->lastOutputFiles().size(), engine->output.allFiles().size() + 4) << "the list made at the stop stays";
}

TEST_F(AppModelRecordingTest, FailedEngineStopShowsTheSavingBannerAndKeepsTheOldTextOutOfTheNextRecording)
{
    startAndWait();
    transcriber->emitFinal(segment("kept sentence"));
    // These words arrive with the transcriber's stop. That stop has to run although the engine's
    // failed, or the transcript would hold one segment instead of two.
    transcriber->pendingFinals = { segment("unfinished sentence", 4) };
    // A plain error that carries no output. The model then knows of no files, so it lists none and
    // has no movie to export beside.
    engine->fail("stopRecording", fakeError(VKText { "沒有畫面", "no video frames", "映像なし" }));
    const qsizetype monitoring = engine->startMonitoringCalls.size();
    settleLiveSaves();
    const qsizetype savedWhileRecording = exporter->calls.size();
    stopAndWait();

    EXPECT_EQ(model->errorMessage(), (VKText { "存檔時發生錯誤：沒有畫面", "An error occurred while saving: no video frames", "保存中にエラーが発生しました：映像なし" }));
    EXPECT_TRUE(model->lastOutputFiles().isEmpty());
    EXPECT_EQ(exporter->calls.size(), savedWhileRecording) << "no export after the failed stop";
    EXPECT_FALSE(model->lastRecordingVideo());
    EXPECT_EQ(engine->startMonitoringCalls.size(), monitoring + 1);
    // The transcription was ended with the recording: its text stays with this transcript.
    EXPECT_FALSE(transcriber->isRunning());
    EXPECT_TRUE(model->volatileText().isEmpty());
    EXPECT_EQ(model->segments().size(), 2);

    // A translation finishing now saves nothing: there is no movie to save next to.
    settle();
    EXPECT_EQ(exporter->calls.size(), savedWhileRecording);

    // The second recording must stop well, since its export is what shows that no sentence of the
    // first was carried over.
    engine->clearFailure("stopRecording");
    startAndWait();
    transcriber->emitFinal(segment("new sentence"));
    stopAndWait();
    ASSERT_GT(exporter->calls.size(), savedWhileRecording);
    QStringList originals;
    for (const TranscriptSegment& s : exporter->calls.last().segments)
        originals << s.original;
    EXPECT_EQ(originals, QStringList { "new sentence" });
}

TEST_F(AppModelRecordingTest, FailedExportShowsTheSavingBannerAndLaterEditsSaveAgain)
{
    engine->output.cameraWarning = VKText { "cam", "camera warning", "カメラ" };
    exporter->failure = fakeError(VKText { "磁碟已滿", "disk full", "ディスクがいっぱい" });
    startAndWait();
    // Kept in a variable because the edit further down names the sentence by its id.
    const TranscriptSegment spoken = segment("hello");
    transcriber->emitFinal(spoken);
    stopAndWait();

    // The export's failure does not hide the camera's, nor the files that were saved.
    EXPECT_EQ(model->errorMessage(), (VKText { "存檔時發生錯誤：磁碟已滿\ncam", "An error occurred while saving: disk full\ncamera warning",
                                               "保存中にエラーが発生しました：ディスクがいっぱい\nカメラ" }));
    EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles());
    EXPECT_TRUE(model->lastStopFailed());

    exporter->failure = nullptr;
    const qsizetype exports = exporter->calls.size();
    model->editTranslation(spoken.id, VKLanguage::english, QStringLiteral("Hello there"));
    // Checked with no wait in between: an edit made after the recording is saved before
    // editTranslation() returns.
    ASSERT_EQ(exporter->calls.size(), exports + 1);
    EXPECT_EQ(exporter->calls.last().segments[0].english, QStringLiteral("Hello there"));
}

TEST_F(AppModelRecordingTest, CameraWarningIsShownAsItIsWithAllFilesListed)
{
    const VKText warning { "攝影機檔案未完整儲存：\nA（cam1）：失敗", "A camera file was not saved completely:\nA（cam1）：failed",
                           "カメラ：\nA（cam1）：失敗" };
    // The stop itself succeeds here, so the warning stands alone, with no saving prefix, and the
    // subtitle files are still exported and listed.
    engine->output.cameraWarning = warning;
    startAndWait();
    stopAndWait();
    EXPECT_EQ(model->errorMessage(), warning);
    EXPECT_EQ(model->lastOutputFiles(), engine->output.allFiles() + FakeSubtitleExporter::filesFor(engine->output.video));
}

TEST_F(AppModelRecordingTest, SettingsChangedDuringARecordingWaitForTheEnd)
{
    startAndWait();
    // Work left from the start may still reach the engine, so the counts are taken once it has
    // run.
    settle();
    const qsizetype monitoring = engine->startMonitoringCalls.size();
    const qsizetype sessions = engine->setCamerasCalls.size();
    const qint64 generation = model->cameraSessionGeneration();

    model->setSelectedMicrophoneID(QStringLiteral("mic-b"));
    // Treated differently from the other two changes. The microphone and the second camera are
    // accepted now and take effect at the stop, while the flip is refused: the slot and the saved
    // setting both still read false.
    model->setCameraFlip(1, true, true);
    model->setCameraEnabled(2, true);
    settle();
    EXPECT_EQ(engine->startMonitoringCalls.size(), monitoring) << "no monitoring restart while recording";
    EXPECT_FALSE(model->cameraSlots()[0].flipHorizontal) << "flips change only while idle";
    EXPECT_EQ(defaults().boolean("Velkor.cam1FlipH"), false);
    EXPECT_EQ(engine->setCamerasCalls.size(), sessions) << "no session restart while recording";
    EXPECT_EQ(model->cameraSessionGeneration(), generation);

    stopAndWait();
    EXPECT_EQ(engine->startMonitoringCalls.last(), QStringLiteral("mic-b"));
    EXPECT_EQ(engine->setCamerasCalls.last(), (QStringList { "cam-a", "cam-b" }));
    // Up by one: the restart at the end of the recording takes in the camera change, with no
    // second restart for it.
    EXPECT_EQ(model->cameraSessionGeneration(), generation + 1);
}

TEST_F(AppModelRecordingTest, PressesWhileStoppingAreIgnored)
{
    startAndWait();
    // Holds the model in finishing. One extra press comes straight after the stop was asked for
    // and one while the engine is stopping, and neither may cause a second stop or a new start.
    const auto engineStop = engine->hold("stopRecording");
    model->toggleRecording();
    model->toggleRecording();
    ASSERT_TRUE(spinUntil([&] { return engineStop->waiting() == 1; }));
    model->toggleRecording();
    settle();
    EXPECT_TRUE(model->phase().is(Kind::finishing));
    EXPECT_TRUE(transcriber->isRunning()) << "the transcriber stops after the engine";
    EXPECT_EQ(engine->count("stopRecording"), 1);
    EXPECT_EQ(engine->count("startRecording"), 1);
    engineStop->open();
    ASSERT_TRUE(spinUntil([&] { return model->phase().is(Kind::idle); }));
}

// The stop's banner tells every file's outcome: the stop's own failure and the
// export's come first, each with the saving prefix, then the camera files and
// what went wrong while recording; a file that is missing or empty is named
// there and not listed.
TEST_F(AppModelRecordingTest, TheStopsBannerTellsEveryFilesOutcome)
{
    const VKText cut { "錄影期間發生問題：\n0:08 影片檔無法繼續寫入", "Problems during the recording:\n0:08 The video file could not be written any further",
                       "収録中に問題：\n0:08 ビデオ" };
    const VKText camera { "攝影機檔", "A camera file was not saved completely", "カメラ" };
    const VKText audio { "聲音檔寫入失敗", "Could not write the audio file (the video file was not saved completely either): rec mic.wav：No space left on device",
                         "オーディオ" };
    const VKText full { "磁碟已滿", "disk full", "ディスクがいっぱい" };
    const QString saving = QStringLiteral("An error occurred while saving: ");
    struct Case {
        const char* name;
        // Changes the round's own copy of the output and, for lost files, the files on disk.
        std::function<void(RecordingOutput&)> outcome; // of the recording, before the stop
        bool stopFails; // with the folder kept
        bool exportFails;
        std::optional<QString> banner; // English
        QStringList notListed; // of the recording's and the export's files, by name
    };
    const std::vector<Case> cases {
        { "all saved", [](RecordingOutput&) {}, false, false, std::nullopt, {} },
        { "a movie cut short, the rest saved", [&](RecordingOutput& o) { o.problemsWarning = cut; }, false, false, cut.en, {} },
        { "the audio failed after the movie was cut",
          [&](RecordingOutput& o) {
              o.problemsWarning = cut;
              o.cameraWarning = camera;
          },
          true, false, saving + audio.en + "\n" + camera.en + "\n" + cut.en, {} },
        { "the stop and the export failed", [](RecordingOutput&) {}, true, true, saving + audio.en + "\n" + saving + full.en, {} },
        { "the export failed after a good stop", [](RecordingOutput&) {}, false, true, saving + full.en, {} },
        { "an empty WAV file and a missing movie",
          [](RecordingOutput& o) {
              // Emptied here and removed below: a file of zero bytes and a file that is not there
              // must both be left off the list. The banner names them in the order of the output's
              // files, the movie first.
              QFile(*o.microphone).resize(0);
              QFile::remove(o.video);
          },
          true, false, saving + audio.en + "\nMissing or empty, so not listed: rec.mov, rec mic.wav", { "rec.mov", "rec mic.wav" } },
    };
    model->setLanguage(VKLanguage::english);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One log for each round, so that a line from an earlier round cannot satisfy the search
        // at the end of this one.
        LogFile log(scratch.filePath(QStringLiteral("state/%1.log").arg(++round)));
        RecordingOutput output = engine->output;
        // engine->output may still be the one set by an earlier round, warnings included, so both
        // are cleared before this round's outcome is applied.
        output.cameraWarning.reset();
        output.problemsWarning.reset();
        // Comes before the outcome, which may empty or delete some of these files. It also
        // restores what an earlier round took away.
        putOnDisk(output);
        c.outcome(output);
        if (c.stopFails)
            engine->fail("stopRecording", std::make_exception_ptr(RecordingStopFailure(fakeError(audio), output)));
        else
            engine->output = output;
        exporter->failure = c.exportFails ? fakeError(full) : nullptr;
        startAndWait();
        transcriber->emitFinal(segment("spoken"));
        stopAndWait();

        if (c.banner) {
            ASSERT_TRUE(model->errorMessage());
            EXPECT_EQ(model->errorMessage()->en, *c.banner);
        } else {
            EXPECT_FALSE(model->errorMessage());
        }
        // A banner alone does not make the stop a failed one: the round with the movie cut short
        // shows its problems and still expects false here.
        EXPECT_EQ(model->lastStopFailed(), c.stopFails || c.exportFails || !c.notListed.isEmpty());
        QList<FilePath> expected;
        for (const FilePath& file : output.allFiles() + (c.exportFails ? QList<FilePath> {} : FakeSubtitleExporter::filesFor(output.video)))
            if (!c.notListed.contains(QFileInfo(file).fileName()))
                expected << file;
        EXPECT_EQ(model->lastOutputFiles(), expected);
        for (const FilePath& file : model->lastOutputFiles())
            EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();

        log.flush();
        QFile file(log.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(c.exportFails ? QStringLiteral("The transcript's export failed: disk full")
                                                : QStringLiteral("The transcript was exported to 4 files (sentences: 1)")))
            << text.toStdString();
        // The failure stays set until it is cleared, and the next round's stop may have to
        // succeed.
        engine->clearFailure("stopRecording");
    }
}

// A problem the engine reports while recording is shown at once; the stop
// then shows its own account, and a report after it changes nothing.
TEST_F(AppModelRecordingTest, ProblemsReportedWhileRecordingAreShownAtOnce)
{
    const VKText soFar { "錄影中發生問題", "Problems while recording:\n0:08 The video file could not be written any further", "収録中" };
    // Sent with no recording running, so it must be dropped. The same report is sent again during
    // the recording and after the stop.
    engine->emitRecordingProblems(soFar);
    settle();
    EXPECT_FALSE(model->errorMessage()) << "nothing records";

    startAndWait();
    engine->emitRecordingProblems(soFar);
    settle();
    EXPECT_EQ(model->errorMessage(), soFar);
    EXPECT_TRUE(model->phase().is(Kind::recording)) << "the recording goes on";

    // Set while the recording runs, as the stop is what hands it over. Its text replaces the
    // banner shown so far and is not added to it.
    engine->output.problemsWarning = VKText { "問題", "Problems during the recording:\n0:08 cut", "問題" };
    stopAndWait();
    EXPECT_EQ(model->errorMessage(), engine->output.problemsWarning);
    engine->emitRecordingProblems(soFar);
    settle();
    EXPECT_EQ(model->errorMessage(), engine->output.problemsWarning);
}
