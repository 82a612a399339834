/*
 * Checks what a launch and a later refresh of the sources do: which target, microphone and
 * language end up selected, what is written to the saved settings, and when audio monitoring
 * starts. Settings and device lists are put in place first, then the model is made and bootstrap()
 * or refreshSources() is run. A failing or slow part must not hold up the rest: a failed target
 * list or a pending translation check still leaves the devices listed and monitoring started.
 */
#include "AppModelFixture.h"

#include "core/FireAndForget.h"

using testing_support::await;
using testing_support::spinUntil;

TEST_F(AppModelTest, LaunchListsSourcesLoadsLocalesAndMonitorsWithoutWaitingForTheTranslationCheck)
{
    engine->targets = { window(7), display(2) };
    engine->cameras = { cameraA };
    engine->microphones = { micA };
    transcriber->locales = { { "en-US" }, { "ja-JP" } };
    translator->availability = VKText { "未登入", "not signed in", "未ログイン" };
    // Keeps the translation check unanswered, so that everything checked before it opens must have
    // been done without it.
    const auto check = translator->hold("checkAvailability");
    // A relaunch with the saved microphone present: only the launch itself starts monitoring.
    seedDefaults(QJsonObject { { "Velkor.micID", "mic-a" } });
    makeModel();

    QSignalSpy localeSpy(model.get(), &AppModel::selectedLocaleIDChanged);
    bool done = false;
    // Run detached, since awaiting it here would block on the held check. The lambda takes the
    // model and the flag as parameters and captures nothing: a coroutine goes on using its
    // captures after the lambda object is gone, while parameters live in its own frame.
    detachTask([](AppModel& m, bool& finished) -> QCoro::Task<void> {
        co_await m.bootstrap();
        finished = true;
    }(*model, done));

    // zh-TW (nothing saved) until the list arrives, then the first supported locale, saved.
    EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("zh-TW"));
    ASSERT_TRUE(spinUntil([&] { return check->waiting() == 1; }));
    EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("en-US"));
    EXPECT_EQ(defaults().string("Velkor.localeID"), QStringLiteral("en-US"));
    EXPECT_EQ(model->locales(), (QList<SpeechLocale> { { "en-US" }, { "ja-JP" } }));
    EXPECT_EQ(model->targets(), (QList<CaptureTarget> { window(7), display(2) }));
    EXPECT_EQ(model->selectedTargetID(), QStringLiteral("display-2")) << "the first display, not the first target";
    EXPECT_EQ(model->cameras(), QList<CameraDevice> { cameraA });
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("mic-a"));

    // The meters come alive while the check is still running.
    ASSERT_TRUE(spinUntil([&] { return !engine->startMonitoringCalls.isEmpty(); }));
    EXPECT_FALSE(done);
    EXPECT_FALSE(model->translationWarning());

    check->open();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(model->translationWarning(), translator->availability);
    EXPECT_EQ(engine->startMonitoringCalls.last(), QStringLiteral("mic-a"));
    // The launch asks for the languages and no more; preparing the speech model is left to the
    // start of a recording.
    EXPECT_EQ(transcriber->calls(), QStringList { "supportedLocales" });
    EXPECT_EQ(engine->calls().first(), QStringLiteral("availableTargets"));
}

TEST_F(AppModelTest, SavedLocaleIsKeptWhenSupportedOrWhenNoLocaleIsOffered)
{
    for (const QList<SpeechLocale>& offered : { QList<SpeechLocale> { { "en-US" }, { "ja-JP" } }, QList<SpeechLocale> {} }) {
        seedDefaults(QJsonObject { { "Velkor.localeID", "ja-JP" } });
        transcriber->locales = offered;
        makeModel();
        // Counted after the model is made, so that the difference covers the writes of bootstrap()
        // alone. Saving the kept language again would make it 2.
        const int writes = defaults().writeCount();
        await(model->bootstrap());
        EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("ja-JP"));
        EXPECT_EQ(model->locales(), offered);
        // Only the microphone key (none listed: removed) was written.
        EXPECT_EQ(defaults().writeCount(), writes + 1);
        // Lets work queued by this launch finish before the next round puts another model in its
        // place.
        settle();
    }
}

TEST_F(AppModelTest, RefreshChoosesATarget)
{
    struct Case {
        const char* name;
        std::optional<QString> selected;
        QList<CaptureTarget> listed;
        std::optional<QString> expected;
    };
    const QList<Case> cases {
        { "a listed selection is kept", "window-7", { display(1), window(7) }, "window-7" },
        { "a closed window falls back to the first display", "window-9", { window(7), display(1), display(2) }, "display-1" },
        { "with only windows the first window", std::nullopt, { window(7), window(8) }, "window-7" },
        { "nothing listed, nothing selected", "display-1", {}, std::nullopt },
    };
    makeModel();
    for (const Case& c : cases) {
        // The selection would otherwise carry over from the round before. A listed one stays;
        // failing that the first display is taken, then the first target. With window-9 gone and
        // window 7, display 1 and display 2 listed, display-1 wins although the window comes
        // first.
        model->setSelectedTargetID(c.selected);
        engine->targets = c.listed;
        await(model->refreshSources());
        EXPECT_EQ(model->targets(), c.listed) << c.name;
        EXPECT_EQ(model->selectedTargetID(), c.expected) << c.name;
    }
}

TEST_F(AppModelTest, UnpluggedSavedMicrophoneIsReplacedAndMonitored)
{
    seedDefaults(QJsonObject { { "Velkor.micID", "mic-gone" } });
    // Neither is the saved microphone. B is listed first, so the replacement must follow the
    // list's order and not the name.
    engine->microphones = { micB, micA };
    makeModel();
    await(model->bootstrap());
    settle();
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("mic-b"));
    EXPECT_EQ(defaults().string("Velkor.micID"), QStringLiteral("mic-b"));
    ASSERT_FALSE(engine->startMonitoringCalls.isEmpty());
    // Looks at all the starts and not just the last, so that even a short attempt to monitor the
    // missing microphone is caught.
    for (const auto& microphone : engine->startMonitoringCalls)
        EXPECT_EQ(microphone, QStringLiteral("mic-b"));

    // Every microphone gone: no selection, no key, monitoring of the system audio alone.
    engine->microphones = {};
    // Emptied so that the comparison below covers the refresh alone. It expects one entry without
    // a microphone, which is a start of monitoring and not the lack of one.
    engine->startMonitoringCalls.clear();
    await(model->refreshSources());
    settle();
    EXPECT_FALSE(model->selectedMicrophoneID());
    EXPECT_FALSE(defaults().contains("Velkor.micID"));
    EXPECT_EQ(engine->startMonitoringCalls, (QList<std::optional<QString>> { std::nullopt }));
}

TEST_F(AppModelTest, FailedTargetListShowsTheBannerAndTheLaunchGoesOn)
{
    engine->targets = { display(1) };
    engine->cameras = { cameraA };
    engine->microphones = { micA };
    makeModel();
    // Gives the model a good list to hold on to. The engine's list is then changed to display 2,
    // so a failed listing that still touched the targets would show.
    await(model->refreshSources());
    engine->targets = { display(2) };
    engine->fail("availableTargets", fakeError(VKText { "未授權", "not permitted", "許可なし" }));

    await(model->bootstrap());
    settle();
    EXPECT_EQ(model->errorMessage(), (VKText { "無法取得螢幕清單：未授權", "Could not get the list of screens: not permitted", "画面の一覧を取得できませんでした：許可なし" }));
    EXPECT_EQ(model->targets(), QList<CaptureTarget> { display(1) }) << "the old list stays";
    EXPECT_EQ(model->selectedTargetID(), QStringLiteral("display-1"));
    EXPECT_EQ(model->cameras(), QList<CameraDevice> { cameraA });
    EXPECT_EQ(model->microphones(), QList<MicrophoneDevice> { micA });
    EXPECT_EQ(engine->count("startMonitoring"), 2) << "once for the new microphone, once by the launch";
    EXPECT_EQ(translator->count("checkAvailability"), 1);
}

TEST_F(AppModelTest, FailedMonitoringStartShowsTheBannerWithoutRetrying)
{
    engine->fail("startMonitoring", fakeError(VKText { "沒有聲音", "no audio server", "音声なし" }));
    makeModel();
    await(model->bootstrap());
    ASSERT_TRUE(spinUntil([&] { return model->errorMessage().has_value(); }));
    // Gives a retry time to appear before the starts are counted.
    settle();
    EXPECT_EQ(model->errorMessage(),
              (VKText { "無法啟動聲音監聽：沒有聲音", "Could not start audio monitoring: no audio server",
                        "音声モニタリングを開始できませんでした：音声なし" }));
    EXPECT_EQ(engine->count("startMonitoring"), 1);
    // The filter keeps the calls whose names contain "Monitoring". A stop comes before the start
    // even on the first launch, when nothing is being monitored yet.
    EXPECT_EQ(engine->calls().filter("Monitoring"), (QStringList { "stopMonitoring", "startMonitoring" }));
}
