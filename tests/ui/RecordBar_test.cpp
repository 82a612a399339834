/*
 * Drives the recording bar through its clock, language cells, hue button, record button, status
 * text and spinner. Each fixture test makes the model first and builds the bar on it, then acts on
 * the model or clicks the widgets and reads back texts, colours and saved defaults. To look at the
 * short preparing phase, a test holds a call of the engine or the transcriber behind a gate,
 * checks the bar, and opens the gate so that the recording can begin. Phase changes need the event
 * loop, so spinUntil waits for them before the widgets are read.
 */
#include "UIFixture.h"

#include <QAccessible>

#include "design/QXBoolBinding.h"
#include "design/QXHueButton.h"
#include "design/QXHueStore.h"
#include "ui/RecordBar.h"
#include "ui/VKAccessible.h"
#include "ui/VKButton.h"
#include "ui/VKLanguageSelector.h"
#include "ui/VKSpinner.h"

#include <thread>

TEST(FormatElapsedTest, TruncatesToWholeSecondsAndWidensTheHours)
{
    // Fractions are cut, not rounded: 59.99 stays at 59 seconds. 360000 / 3600 = 100 hours takes a
    // third digit instead of wrapping, and a negative time reads as zero.
    const std::pair<double, const char*> cases[] = {
        { 0, "00:00:00" },
        { 0.9, "00:00:00" },
        { 59.99, "00:00:59" },
        { 3600, "01:00:00" },
        { 359999, "99:59:59" },
        { 360000, "100:00:00" },
        { -5, "00:00:00" },
    };
    // The streamed seconds name the failing case, since all of them share this one assertion.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatElapsed(seconds), QString::fromLatin1(text)) << seconds;
}

class RecordBarTest : public UITest {
protected:
    // The bar is built on this store, so the store has to outlive it; TearDown keeps that order.
    std::unique_ptr<QXHueStore> hueStore;
    QXBoolBinding hueOpen;
    RecordBar* bar = nullptr;

    // Needs a model: call makeModel or makeModelWithSources first, because *model is dereferenced
    // here. Texts set on the model before this call are the ones the bar starts with.
    RecordBar& makeBar()
    {
        hueStore = std::make_unique<QXHueStore>(QStringLiteral("Velkor_"), Defaults::shared());
        bar = place(new RecordBar(*model, *hueStore, hueOpen), { 560, 70 });
        return *bar;
    }

    void TearDown() override
    {
        // The host goes first, while the hue store that the bar was given still exists. Left to
        // the destructors, the order would be the reverse, as members of this class are destroyed
        // before those of its base.
        host.reset();
        hueStore.reset();
        UITest::TearDown();
    }
};

TEST(ElapsedTimeTest, ChangingDigitsKeepTheClocksWidth)
{
    ElapsedTime clock;
    clock.setText(QStringLiteral("00:00:00"));
    // In a font with proportional digits "11:11:11" would come out narrower than "00:00:00", and
    // the clock would shift its neighbours every second. The width for zeros is the measure for
    // the other texts.
    const int width = clock.sizeHint().width();
    for (const char* shown : { "11:11:11", "07:41:29", "99:59:59" }) {
        clock.setText(QString::fromLatin1(shown));
        EXPECT_EQ(clock.sizeHint().width(), width) << shown;
    }
}

TEST_F(RecordBarTest, ClockCountsFromTheStartOfTheRecording)
{
    makeModel();
    makeBar();
    // 3725 s = 1 h + 2 min + 5 s, so the clock has to read 01:02:05 at once, without waiting for a
    // first tick.
    bar->clock()->setPhase(AppModel::Phase::recording(QDateTime::currentDateTime().addSecs(-3725)));
    EXPECT_EQ(bar->clock()->text(), QStringLiteral("01:02:05"));
    // No second setPhase follows, so the step to 01:02:06 has to come from the clock's own
    // ticking. Three seconds leave room for a late tick.
    ASSERT_TRUE(testing_support::spinUntil([&] { return bar->clock()->text() == QStringLiteral("01:02:06"); },
                                           std::chrono::seconds(3)));
}

TEST_F(RecordBarTest, LanguageSwitchChangesTheTextsAtOnceAndTheButtonFollowsTheWiderRow)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeBar();
    // Taken before the switch, as the same button is measured again in Chinese at the end.
    const int english = bar->recordButton()->sizeHint().width();
    VKLanguageCell* tw = bar->languageSelector()->cells().at(2);
    EXPECT_EQ(tw->text(), QStringLiteral("TW"));
    click(tw);
    EXPECT_EQ(model->language(), VKLanguage::chinese);
    EXPECT_EQ(bar->recordButton()->face().text, QStringLiteral("開始錄影"));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("待機"));
    // The size hint covers the button's widest face, so translated faces give another width. The
    // test asks only for a difference, because the exact widths depend on the font.
    EXPECT_NE(bar->recordButton()->sizeHint().width(), english);
}

TEST_F(RecordBarTest, LanguageCellsReadEnJpTwAndShowTheSelectionInAccentColours)
{
    makeModel();
    model->setLanguage(VKLanguage::japanese);
    // Installed before any accessible interface is queried: Qt keeps the interface it first makes
    // for an object, so a later installation would not change the names read below.
    VKAccessible::install();
    makeBar();
    VKLanguageSelector* selector = bar->languageSelector();
    QStringList codes;
    QStringList readNames;
    for (VKLanguageCell* cell : selector->cells()) {
        codes << cell->text();
        readNames << QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name);
    }
    EXPECT_EQ(codes, (QStringList { QStringLiteral("EN"), QStringLiteral("JP"), QStringLiteral("TW") }));
    // A screen reader reads the language itself, the same in every interface language.
    EXPECT_EQ(readNames, (QStringList { QStringLiteral("English"), QStringLiteral("日本語"), QStringLiteral("繁體中文") }));
    EXPECT_EQ(selector->label()->text(), QStringLiteral("言語:"));
    const QXPalette& palette = scope->palette();
    VKLanguageCell* jp = selector->cells().at(1);
    VKLanguageCell* tw = selector->cells().at(2);
    EXPECT_TRUE(jp->isSelected());
    EXPECT_EQ(jp->background(), design_testing::rgb(palette.accentDim));
    EXPECT_EQ(jp->ink(), design_testing::rgb(palette.accent));
    EXPECT_EQ(tw->background(), QColor(Qt::transparent));
    // The hover is sent as an event instead of by moving the pointer. sendEvent delivers it before
    // returning, so the background can be checked on the next line.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(tw, &enter);
    EXPECT_EQ(tw->background(), VKStyle::gray(VKGray::controlFill, QXThemeMode::dark));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tw, &leave);
    EXPECT_EQ(tw->background(), QColor(Qt::transparent));

    // Clicking the selected cell saves nothing.
    defaults().remove(VKLanguages::key);
    // The key was removed just before, so a value left by earlier steps cannot be mistaken for one
    // that this click wrote.
    click(jp);
    EXPECT_FALSE(defaults().contains(VKLanguages::key));
    // The counterpart: a click on another cell does save, which shows that the check above looked
    // at the right key.
    click(selector->cells().at(0));
    EXPECT_EQ(defaults().string(VKLanguages::key), QStringLiteral("en"));
}

TEST_F(RecordBarTest, HueButtonTogglesTheWindowsHueFlag)
{
    makeModel();
    makeBar();
    // The bar was given hueOpen when it was built, so the click shows in the fixture's own
    // binding.
    click(bar->hueButton());
    EXPECT_TRUE(hueOpen.value());
}
TEST_F(RecordBarTest, ShortcutStartsARecordingLikeAClickAndIsIgnoredWhilePreparing)
{
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeBar();
    EXPECT_EQ(bar->recordButton()->face().text, QStringLiteral("Record"));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(bar->status()->color(), VKStyle::gray(VKGray::tertiaryText, QXThemeMode::dark));
    // Keeps startRecording from finishing, so that the model stays in the preparing phase until
    // the gate opens. Without it the phase could be over before the checks run.
    auto gate = engine->hold(QStringLiteral("startRecording"));

    // Qt hands shortcuts to the active window only. The keys go to the host, not to the bar, as
    // they would when some other widget of the window has the focus.
    host->activateWindow();
    QTest::keyClick(host.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::preparing); }));
    EXPECT_FALSE(bar->recordButton()->isEnabled());
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Starting"));
    EXPECT_TRUE(bar->spinner()->isVisible());
    EXPECT_EQ(bar->clock()->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(bar->clock()->color(), VKStyle::gray(VKGray::tertiaryText, QXThemeMode::dark));
    // Both ways to start are tried again while the first start is still held. The events are
    // drained before counting, so that a second call waiting in the queue would be seen; the count
    // has to stay at 1.
    QTest::keyClick(host.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    click(bar->recordButton());
    testing_support::drainEvents();
    EXPECT_EQ(engine->count(QStringLiteral("startRecording")), 1);

    gate->open();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    EXPECT_TRUE(bar->recordButton()->isEnabled());
    EXPECT_EQ(bar->recordButton()->face().text, QStringLiteral("Stop"));
    EXPECT_EQ(bar->recordButton()->face().symbol, VKSymbol::stopFill);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Recording"));
    EXPECT_FALSE(bar->spinner()->isVisible());
    EXPECT_TRUE(bar->clock()->isTicking());
    EXPECT_EQ(bar->clock()->color(), VKStyle::gray(VKGray::primaryText, QXThemeMode::dark));

    // The same button now stops: with the recording running, a click leads to stopRecording and
    // back to idle, where the clock is reset to zero.
    click(bar->recordButton());
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::idle); }));
    EXPECT_EQ(engine->count(QStringLiteral("stopRecording")), 1);
    EXPECT_FALSE(bar->clock()->isTicking());
    EXPECT_EQ(bar->clock()->text(), QStringLiteral("00:00:00"));
}

TEST_F(RecordBarTest, PreparingShowsTheSpeechModelsDownloadProgress)
{
    VKAccessible::install();
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeBar();
    // Here the transcriber's preparation is held, not the engine's start, since the download
    // progress belongs to this step.
    auto gate = transcriber->hold(QStringLiteral("prepare"));
    click(bar->recordButton());
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::preparing); }));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Starting"));

    // 0.425 is 42.5 %, which the bar shows as 42, not 43.
    transcriber->emitModelProgress(0.425);
    ASSERT_TRUE(testing_support::spinUntil([&] { return bar->status()->text() == "Downloading the speech model 42 %"; }));
    EXPECT_TRUE(bar->spinner()->isVisible());
    // Read by a screen reader as busy, saying what it is busy with.
    QAccessibleInterface* spinner = QAccessible::queryAccessibleInterface(bar->spinner());
    EXPECT_EQ(spinner->role(), QAccessible::ProgressBar);
    EXPECT_EQ(spinner->text(QAccessible::Name), QStringLiteral("Downloading the speech model 42 %"));
    EXPECT_TRUE(spinner->state().busy);
    // No new progress is sent after the switch: the bar has to build the Chinese text from the
    // value it already has.
    model->setLanguage(VKLanguage::chinese);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("下載語音模型 42 %"));
    model->setLanguage(VKLanguage::english);

    gate->open();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    EXPECT_EQ(model->speechModelProgress(), std::nullopt);
    // A report that comes too late, after the recording began. Draining the events lets it arrive,
    // so the checks below show that it was dropped and not just still on its way.
    transcriber->emitModelProgress(0.9);
    testing_support::drainEvents();
    EXPECT_EQ(model->speechModelProgress(), std::nullopt) << "only while preparing";
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Recording"));
}

TEST_F(RecordBarTest, PreparingSaysWhileTheDesktopsDialogWaitsForTheUser)
{
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeBar();
    auto gate = engine->hold(QStringLiteral("startRecording"));
    click(bar->recordButton());
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::preparing); }));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Starting"));

    // The platform tells it from the engine's control thread.
    std::thread([this] { engine->emitDesktopDialog(true); }).join();
    // join() ends only the sending thread. The model's flag is awaited with the event loop
    // running, since the change may still have to cross to this thread.
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->desktopDialogOpen(); }));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Answer the dialog"));
    // The dialog stays open through these switches, so its message has to be translated in place.
    model->setLanguage(VKLanguage::chinese);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("請在對話框中選擇"));
    model->setLanguage(VKLanguage::japanese);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("ダイアログで選択"));
    model->setLanguage(VKLanguage::english);

    // The start is still held by the gate, so closing the dialog brings back "Starting" and not
    // "Ready" or "Recording".
    std::thread([this] { engine->emitDesktopDialog(false); }).join();
    ASSERT_TRUE(testing_support::spinUntil([&] { return !model->desktopDialogOpen(); }));
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Starting"));
    gate->open();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
}
