/*
 * Pins how AppModel loads, saves and announces its settings, and how camera slots and the
 * microphone choice drive the engine, with fakes for the engine and the transcriber. A typical
 * test seeds the defaults, builds the model, changes something and then compares signal counts,
 * writes to the defaults and the calls the engine logged. Setters that save do so before they
 * return, while session restarts and engine callbacks run later as tasks, so settle() has to come
 * before a check on those. Many counts are measured against a baseline taken after the setup,
 * because the setup itself saves and restarts.
 */
#include "AppModelFixture.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>
#include <thread>

using testing_support::spinUntil;

namespace {
const QString langKey = QStringLiteral("QXHelpLanguage");
}

TEST_F(AppModelTest, StartsFromTheSavedSettingsWithoutWritingAnything)
{
    // Seeded before makeModel(), because building the model is what reads the settings. Slot 1 has
    // no keys at all and slot 3 only a flip, so the missing ones must fall back to off, no camera
    // and no flip.
    seedDefaults(QJsonObject {
        { "Velkor.micID", "mic-b" },
        { "Velkor.localeID", "ja-JP" },
        { "Velkor.outputDir", "/srv/recordings" },
        { "Velkor.cam2On", true },
        { "Velkor.cam2ID", "cam-b" },
        { "Velkor.cam2FlipV", true },
        { "Velkor.cam3FlipH", true },
        { "QXHelpLanguage", "ja" },
    });
    makeModel();
    settle();

    EXPECT_EQ(model->phase(), AppModel::Phase::idle());
    EXPECT_EQ(model->language(), VKLanguage::japanese);
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("mic-b"));
    EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("ja-JP"));
    EXPECT_EQ(model->outputDirectory(), QStringLiteral("/srv/recordings"));
    const QList<AppModel::CameraSlot> expected {
        { 1, false, std::nullopt, false, false },
        { 2, true, QStringLiteral("cam-b"), false, true },
        { 3, false, std::nullopt, true, false },
    };
    EXPECT_EQ(model->cameraSlots(), expected);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->cameraSessionGeneration(), 0);
    EXPECT_EQ(model->micLevel(), (ChannelLevel { 0, 0 }));
    EXPECT_FALSE(model->selectedTargetID());
    EXPECT_FALSE(model->lastRecordingVideo());

    // Loading must have no side effects: even after the event loop has run, nothing has been
    // written back and no engine method has been called.
    EXPECT_EQ(defaults().writeCount(), 0);
    EXPECT_TRUE(engine->calls().isEmpty()) << engine->calls().join(',').toStdString();
}

TEST_F(AppModelTest, FirstLaunchDefaults)
{
    makeModel();
    EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("zh-TW"));
    EXPECT_FALSE(model->selectedMicrophoneID());
    EXPECT_EQ(model->outputDirectory(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    EXPECT_EQ(model->language(), VKLanguages::current());
    for (const AppModel::CameraSlot& slot : model->cameraSlots())
        EXPECT_EQ(slot, (AppModel::CameraSlot { slot.slot, false, std::nullopt, false, false }));
    EXPECT_EQ(model->cameraSlots().size(), 3);
    // The default locale lives in memory only. Its key stays absent until something assigns a
    // locale.
    EXPECT_FALSE(defaults().contains(QStringLiteral("Velkor.localeID")));
}

// An empty saved folder counts as none and gives the desktop. A relative one is resolved against
// the process's working directory: "takes" with /home/u as that directory becomes /home/u/takes.
TEST_F(AppModelTest, SavedOutputFolderThatIsEmptyOrRelative)
{
    seedDefaults(QJsonObject { { "Velkor.outputDir", "" } });
    makeModel();
    EXPECT_EQ(model->outputDirectory(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

    seedDefaults(QJsonObject { { "Velkor.outputDir", "takes" } });
    makeModel();
    EXPECT_EQ(model->outputDirectory(), QDir::current().absoluteFilePath(QStringLiteral("takes")));
}

// The obsolete values are a number, a string, a boolean and an object: removal goes by key and
// must not depend on the type of the value. Velkor_hue, with an underscore instead of the dot, has
// to survive.
TEST_F(AppModelTest, RemovesTheFourObsoleteKeysAndNothingElse)
{
    seedDefaults(QJsonObject {
        { "Velkor.micGain", 0.5 },
        { "Velkor.systemGain", "loud" },
        { "Velkor.micMuted", true },
        { "Velkor.systemMuted", QJsonObject {} },
        { "Velkor.micID", "mic-a" },
        { "Velkor_hue", 0.25 },
    });
    makeModel();
    EXPECT_EQ(defaults().snapshot(), (QJsonObject { { "Velkor.micID", "mic-a" }, { "Velkor_hue", 0.25 } }));
    // A removal counts as a write, so 4 means one per obsolete key and no rewriting of the two
    // that stay.
    EXPECT_EQ(defaults().writeCount(), 4);
}

TEST_F(AppModelTest, InstallsEachServiceCallbackOnce)
{
    makeModel();
    for (const char* name : { "onMixedAudio", "onCamerasChanged", "onSoundServerBack", "onTargetsChanged", "onSourceNotice", "onLevels" })
        EXPECT_EQ(engine->callbackInstalls(QLatin1String(name)), 1) << name;
    for (const char* name : { "onVolatile", "onFinal", "onModelProgress" })
        EXPECT_EQ(transcriber->callbackInstalls(QLatin1String(name)), 1) << name;
}

TEST_F(AppModelTest, SettersNotifyOnlyOnChange)
{
    makeModel();
    const VKText banner { QStringLiteral("錯"), QStringLiteral("Err"), QStringLiteral("エラー") };
    // One row per property. assignFirst must differ from what a fresh model holds, assignSame must
    // equal it, and assignOther must differ from it again. The locale row can begin with en-US
    // because an unseeded model starts at zh-TW.
    struct Case {
        const char* name;
        void (AppModel::*signal)();
        std::function<void()> assignFirst;
        std::function<void()> assignSame;
        std::function<void()> assignOther;
    };
    const QList<Case> cases {
        { "errorMessage", &AppModel::errorMessageChanged, [&] { model->setErrorMessage(banner); },
          [&] { model->setErrorMessage(VKText(banner)); }, [&] { model->setErrorMessage(std::nullopt); } },
        { "translationWarning", &AppModel::translationWarningChanged, [&] { model->setTranslationWarning(banner); },
          [&] { model->setTranslationWarning(banner); }, [&] { model->setTranslationWarning(std::nullopt); } },
        { "lastOutputFiles", &AppModel::lastOutputFilesChanged, [&] { model->setLastOutputFiles({ "/a.mov" }); },
          [&] { model->setLastOutputFiles({ "/a.mov" }); }, [&] { model->setLastOutputFiles({}); } },
        { "selectedTargetID", &AppModel::selectedTargetIDChanged, [&] { model->setSelectedTargetID("display-1"); },
          [&] { model->setSelectedTargetID("display-1"); }, [&] { model->setSelectedTargetID(std::nullopt); } },
        { "selectedLocaleID", &AppModel::selectedLocaleIDChanged, [&] { model->setSelectedLocaleID("en-US"); },
          [&] { model->setSelectedLocaleID("en-US"); }, [&] { model->setSelectedLocaleID("ja-JP"); } },
        { "outputDirectory", &AppModel::outputDirectoryChanged, [&] { model->setOutputDirectory("/tmp/a"); },
          [&] { model->setOutputDirectory("/tmp/a"); }, [&] { model->setOutputDirectory("/tmp/b"); } },
    };
    for (const Case& c : cases) {
        QSignalSpy spy(model.get(), c.signal);
        c.assignFirst();
        EXPECT_EQ(spy.count(), 1) << c.name;
        c.assignSame();
        EXPECT_EQ(spy.count(), 1) << c.name << ": an equal value must not notify";
        c.assignOther();
        EXPECT_EQ(spy.count(), 2) << c.name;
    }
}

TEST_F(AppModelTest, LanguageIsSavedOnlyWhenItChanges)
{
    seedDefaults(QJsonObject { { "QXHelpLanguage", "en" } });
    makeModel();
    QSignalSpy spy(model.get(), &AppModel::languageChanged);
    const int writes = defaults().writeCount();

    // English is already in force from the seed, so nothing is saved. The locale, folder and
    // microphone setters differ: they write on an equal assignment too.
    model->setLanguage(VKLanguage::english);
    EXPECT_EQ(defaults().writeCount(), writes);
    EXPECT_EQ(spy.count(), 0);

    model->setLanguage(VKLanguage::japanese);
    EXPECT_EQ(defaults().string(langKey), QStringLiteral("ja"));
    EXPECT_EQ(VKLanguages::current(), VKLanguage::japanese);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(AppModelTest, LocaleAndFolderAreSavedOnEveryAssignment)
{
    makeModel();
    model->setSelectedLocaleID(QStringLiteral("en-US"));
    model->setOutputDirectory(QStringLiteral("/tmp/out"));
    EXPECT_EQ(defaults().string("Velkor.localeID"), QStringLiteral("en-US"));
    EXPECT_EQ(defaults().string("Velkor.outputDir"), QStringLiteral("/tmp/out"));

    const int writes = defaults().writeCount();
    model->setSelectedLocaleID(QStringLiteral("en-US"));
    model->setOutputDirectory(QStringLiteral("/tmp/out"));
    // Two repeated assignments give two writes: the save does not depend on a change, although the
    // signals stay silent for an equal value.
    EXPECT_EQ(defaults().writeCount(), writes + 2);
}

TEST_F(AppModelTest, MicrophoneIsSavedEveryTimeAndRestartsMonitoringOnlyOnChange)
{
    makeModelWithSources(); // selects and saves mic-a, monitoring restarted once
    ASSERT_EQ(model->selectedMicrophoneID(), QStringLiteral("mic-a"));
    // Drops the start made by the setup, so the list holds just the restarts below. The stop count
    // at the end is not reset and still includes the setup's one stop, hence 3 for two changes.
    engine->startMonitoringCalls.clear();
    const int writes = defaults().writeCount();

    model->setSelectedMicrophoneID(QStringLiteral("mic-a"));
    settle();
    EXPECT_EQ(defaults().writeCount(), writes + 1);
    EXPECT_TRUE(engine->startMonitoringCalls.isEmpty());

    model->setSelectedMicrophoneID(QStringLiteral("mic-b"));
    // The restart is a task of its own: nothing has happened yet when the setter returns.
    EXPECT_TRUE(engine->startMonitoringCalls.isEmpty());
    // No event loop turn separates this from the previous assignment, so two restarts are pending
    // at once. Each must carry its own microphone; reading the selection when the task runs would
    // start with no microphone twice.
    model->setSelectedMicrophoneID(std::nullopt);
    // Checked before settle(): saving happens inside the setter, and choosing no microphone
    // removes the key.
    EXPECT_FALSE(defaults().contains(QStringLiteral("Velkor.micID")));
    settle();
    // Each restart stops, then starts with the microphone chosen when it was scheduled.
    EXPECT_EQ(engine->startMonitoringCalls, (QList<std::optional<QString>> { QStringLiteral("mic-b"), std::nullopt }));
    EXPECT_EQ(engine->count("stopMonitoring"), 3);
}

TEST_F(AppModelTest, LevelsNotifyOnlyOnChangeAndNaNAlwaysNotifies)
{
    makeModel();
    QSignalSpy mic(model.get(), &AppModel::micLevelChanged);
    QSignalSpy system(model.get(), &AppModel::systemLevelChanged);
    // From the audio thread, as the engine calls it.
    std::thread([&] { engine->emitLevels({ 0.5f, 0.25f }, { 0, 0 }); }).join();
    settle();
    EXPECT_EQ(model->micLevel(), (ChannelLevel { 0.5f, 0.25f }));
    EXPECT_EQ(mic.count(), 1);
    EXPECT_EQ(system.count(), 0);

    // NaN is unequal to itself, so comparing old and new finds a change on both emissions: two
    // system signals, while the unchanged microphone level stays at one.
    engine->emitLevels({ 0.5f, 0.25f }, { std::nanf(""), 0 });
    engine->emitLevels({ 0.5f, 0.25f }, { std::nanf(""), 0 });
    settle();
    EXPECT_EQ(mic.count(), 1);
    EXPECT_EQ(system.count(), 2);
}

// MARK: - Camera slots

TEST_F(AppModelTest, EnablingASlotPicksACamera)
{
    struct Case {
        const char* name;
        QJsonObject saved;
        QList<CameraDevice> cameras;
        int slot;
        std::optional<QString> expectedID;
        // The slots that cameraSelections() yields once the slot is on. There can be fewer than
        // the enabled slots, because a device that a lower slot already uses, or that is not
        // plugged in, is left out.
        QList<int> expectedSelectionSlots;
    };
    // Order of preference when a slot is switched on: its saved camera if plugged in, then the
    // first listed camera that no enabled slot holds, and failing both, the saved ID as it is. In
    // the third row cam-gone is absent and cam-b, the only camera, belongs to slot 1, so slot 3
    // keeps cam-gone and yields no selection.
    const QList<Case> cases {
        { "slot 2 gets the first camera not taken",
          { { "Velkor.cam1On", true }, { "Velkor.cam1ID", "cam-a" } },
          { cameraA, cameraB },
          2,
          QStringLiteral("cam-b"),
          { 1, 2 } },
        { "a present saved camera is kept even when taken",
          { { "Velkor.cam1On", true }, { "Velkor.cam1ID", "cam-a" }, { "Velkor.cam2ID", "cam-a" } },
          { cameraA, cameraB },
          2,
          QStringLiteral("cam-a"),
          { 1 } },
        { "an unplugged saved camera stays when the other one is taken",
          { { "Velkor.cam1On", true }, { "Velkor.cam1ID", "cam-b" }, { "Velkor.cam3ID", "cam-gone" } },
          { cameraB },
          3,
          QStringLiteral("cam-gone"),
          { 1 } },
        { "a disabled slot's camera is not taken",
          { { "Velkor.cam1ID", "cam-a" } },
          { cameraA, cameraB },
          2,
          QStringLiteral("cam-a"),
          { 2 } },
    };
    for (const Case& c : cases) {
        seedDefaults(c.saved);
        engine = std::make_shared<FakeRecordingEngine>();
        engine->cameras = c.cameras;
        makeModel();
        // The camera is picked from the model's own list, which the refresh fills. Enabling a slot
        // before it has finished would leave nothing to pick from.
        testing_support::await(model->refreshSources());
        settle();
        QSignalSpy spy(model.get(), &AppModel::cameraSlotsChanged);

        model->setCameraEnabled(c.slot, true);
        // Switching on and picking a device touch two fields but must reach listeners as one
        // change, so none of them is shown a half-changed slot.
        EXPECT_EQ(spy.count(), 1) << c.name << ": one change of the slot";
        const AppModel::CameraSlot& slot = model->cameraSlots()[c.slot - 1];
        EXPECT_TRUE(slot.enabled) << c.name;
        EXPECT_EQ(slot.deviceID, c.expectedID) << c.name;
        QList<int> selected;
        for (const CameraSelection& selection : model->cameraSelections())
            selected << selection.slot;
        EXPECT_EQ(selected, c.expectedSelectionSlots) << c.name;
        const QString prefix = QStringLiteral("Velkor.cam%1").arg(c.slot);
        EXPECT_EQ(defaults().boolean(prefix + "On"), true) << c.name;
        EXPECT_EQ(defaults().string(prefix + "ID"), c.expectedID) << c.name;
        settle();
    }
}

TEST_F(AppModelTest, SlotChangesSaveAllSlotsAndRestartSessionsWhenTheyMatter)
{
    makeModelWithSources();
    const qint64 generation = model->cameraSessionGeneration();
    engine->setCamerasCalls.clear();

    model->setCameraEnabled(1, true);
    settle();
    EXPECT_EQ(engine->setCamerasCalls, (QList<QStringList> { { "cam-a" } }));
    EXPECT_EQ(model->cameraSessionGeneration(), generation + 1);
    for (int n : { 1, 2, 3 }) {
        const QString prefix = QStringLiteral("Velkor.cam%1").arg(n);
        EXPECT_EQ(defaults().boolean(prefix + "On"), n == 1);
        EXPECT_EQ(defaults().boolean(prefix + "FlipH"), false);
        EXPECT_EQ(defaults().boolean(prefix + "FlipV"), false);
    }

    // Disabling keeps the camera for the next time.
    model->setCameraEnabled(1, false);
    settle();
    EXPECT_EQ(model->cameraSlots()[0].deviceID, QStringLiteral("cam-a"));
    EXPECT_EQ(engine->setCamerasCalls.last(), QStringList {});

    // Choosing no camera removes its key.
    model->setCameraDevice(1, std::nullopt);
    EXPECT_FALSE(defaults().contains(QStringLiteral("Velkor.cam1ID")));
    settle();
    // Enabling, disabling and dropping the device make three. The last one restarts although slot
    // 1 was already off: a change of device counts whether or not the slot is on.
    EXPECT_EQ(engine->setCamerasCalls.size(), 3);

    // Re-assigning what is already there saves again but restarts nothing.
    const int writes = defaults().writeCount();
    model->setCameraDevice(1, std::nullopt);
    settle();
    // A save covers 3 slots with 4 keys each (On, ID, FlipH, FlipV), which makes 12 writes.
    // Removing an ID that is already absent counts as one of them.
    EXPECT_EQ(defaults().writeCount(), writes + 12);
    EXPECT_EQ(engine->setCamerasCalls.size(), 3);

    // Unknown slots are ignored.
    model->setCameraEnabled(4, true);
    // 0 and 4 lie just outside the valid range of 1 to 3. Taken as slot - 1 they would index -1
    // and 3 in a list of three, so they must be rejected before any lookup, and nothing is saved
    // either.
    model->setCameraDevice(0, QStringLiteral("cam-a"));
    EXPECT_EQ(defaults().writeCount(), writes + 12);
}

TEST_F(AppModelTest, FlipWhileIdleSavesWithoutRestartingSessions)
{
    makeModelWithSources();
    model->setCameraEnabled(2, true);
    settle();
    const qint64 generation = model->cameraSessionGeneration();
    const qsizetype restarts = engine->setCamerasCalls.size();
    QSignalSpy spy(model.get(), &AppModel::cameraSlotsChanged);

    model->setCameraFlip(2, true, true);
    settle();
    EXPECT_EQ(spy.count(), 2) << "horizontal and vertical are two changes";
    EXPECT_EQ(defaults().boolean("Velkor.cam2FlipH"), true);
    EXPECT_EQ(defaults().boolean("Velkor.cam2FlipV"), true);
    EXPECT_EQ(engine->setCamerasCalls.size(), restarts);
    EXPECT_EQ(model->cameraSessionGeneration(), generation);
    // The flips show up here without a restart, because the selections reflect the slots as they
    // are now.
    EXPECT_EQ(model->cameraSelections(), (QList<CameraSelection> { { 2, "cam-a", "Camera A", true, true } }));

    model->setCameraFlip(2, std::nullopt, false);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(model->cameraSlots()[1].flipHorizontal);
    EXPECT_FALSE(model->cameraSlots()[1].flipVertical);
}

TEST_F(AppModelTest, SelectionsSkipAbsentCamerasAndRepeatedDevices)
{
    seedDefaults(QJsonObject {
        { "Velkor.cam1On", true },
        { "Velkor.cam1ID", "cam-b" },
        { "Velkor.cam1FlipH", true },
        { "Velkor.cam2On", true },
        { "Velkor.cam2ID", "cam-gone" },
        { "Velkor.cam3On", true },
        { "Velkor.cam3ID", "cam-b" },
    });
    engine->cameras = { cameraA, cameraB };
    makeModel();
    testing_support::await(model->refreshSources());
    // Slot 1 takes cam-b with its own flips, slot 2 is skipped since cam-gone is not listed, and
    // slot 3 is skipped since cam-b is already in use. The lowest slot wins.
    EXPECT_EQ(model->cameraSelections(), (QList<CameraSelection> { { 1, "cam-b", "Camera B", true, false } }));
    settle();
    // The refresh restarts the sessions with exactly those devices.
    EXPECT_EQ(engine->setCamerasCalls, (QList<QStringList> { { "cam-b" } }));
}

TEST_F(AppModelTest, ASoundServerBackListsTheCamerasAndMicrophonesAgain)
{
    makeModelWithSources();
    // A Refresh while the server hung found no microphone.
    engine->microphones = {};
    testing_support::await(model->refreshSources());
    ASSERT_EQ(model->selectedMicrophoneID(), std::nullopt);

    engine->microphones = { micB, micA };
    engine->cameras = { cameraB };
    // Changed so that a new listing of the screens would show up: the model has to keep display 1
    // and window 7.
    engine->targets = { display(2) };
    std::thread([&] { engine->emitSoundServerBack(); }).join();
    settle();
    EXPECT_EQ(model->microphones(), (QList<MicrophoneDevice> { micB, micA }));
    // The empty refresh had cleared the selection, so the first entry of the new list is taken:
    // micB, not the mic-a selected at the start.
    EXPECT_EQ(model->selectedMicrophoneID(), micB.id);
    EXPECT_EQ(model->cameras(), (QList<CameraDevice> { cameraB }));
    EXPECT_EQ(model->targets(), (QList<CaptureTarget> { display(1), window(7) })) << "the screens are not asked again";
}

TEST_F(AppModelTest, FailedSessionRestartShowsTheCameraBannerAndStillCounts)
{
    makeModelWithSources();
    const qint64 generation = model->cameraSessionGeneration();
    engine->fail("setCameras", fakeError(VKText { "被拒", "access denied", "拒否" }));
    QSignalSpy spy(model.get(), &AppModel::cameraSessionGenerationChanged);

    model->setCameraEnabled(1, true);
    ASSERT_TRUE(spinUntil([&] { return spy.count() == 1; }));
    // The generation counts restarts that have ended, not just those that worked, so code waiting
    // on it is also woken by a failure.
    EXPECT_EQ(model->cameraSessionGeneration(), generation + 1);
    EXPECT_EQ(model->errorMessage(),
              (VKText { "無法啟動攝影機：被拒", "Could not start the camera: access denied", "カメラを開始できませんでした：拒否" }));
    EXPECT_TRUE(model->cameraSlots()[0].enabled);
}

TEST_F(AppModelTest, CameraHotPlugRefreshesTheListAndRestartsSessions)
{
    makeModelWithSources();
    model->setCameraEnabled(1, true);
    // Slot 1 holds cam-a, so slot 2 takes cam-b. Unplugging Camera A below therefore leaves one
    // device to restart with.
    model->setCameraEnabled(2, true);
    settle();
    engine->setCamerasCalls.clear();

    engine->cameras = { cameraB };
    engine->emitCamerasChanged();
    EXPECT_EQ(model->cameras().size(), 2) << "the handler runs as its own task";
    settle();
    EXPECT_EQ(model->cameras(), (QList<CameraDevice> { cameraB }));
    EXPECT_EQ(engine->setCamerasCalls, (QList<QStringList> { { "cam-b" } }));
}
