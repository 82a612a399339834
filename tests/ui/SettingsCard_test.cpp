/*
 * Checks the card where source, microphone, speech language and output folder are chosen. Each
 * test sets up the engine, transcriber or model, builds the card, and then works its popups and
 * buttons to see what reaches the model, the saved defaults and the card's own texts. Asynchronous
 * loading is either awaited directly or followed with spinUntil after a click. The model has to
 * exist before the card, and popup rows are read while their list is open.
 */
#include "UIFixture.h"

#include "ui/SettingsCard.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKPopup.h"

#include <QDir>
#include <QTemporaryDir>

class SettingsCardTest : public UITest {
protected:
    SettingsCard* card = nullptr;

    // Dereferences the model, so one of the makeModel calls has to come first. The fixture's
    // reveal is handed over too, which lets a test read which folders the card asked to show.
    SettingsCard& makeCard()
    {
        card = place(new SettingsCard(*model, reveal), { 372, 260 });
        return *card;
    }
};

TEST_F(SettingsCardTest, SourceTitleFollowsTheTargetsAndTheSelection)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeCard();
    // Nothing has been loaded yet, so the title says so and the opened list shows its empty text
    // instead of rows.
    EXPECT_EQ(card->sourcePopup()->title(), QStringLiteral("Nothing Found"));
    card->sourcePopup()->setOpen(true);
    EXPECT_TRUE(card->sourcePopup()->list()->showsEmptyText());
    card->sourcePopup()->setOpen(false);

    engine->targets = { display(1), display(2) };
    // Changing engine->targets alone does not reach the card; the model has to fetch them. With
    // nothing chosen before, the first display then becomes the title.
    testing_support::await(model->refreshSources());
    EXPECT_EQ(card->sourcePopup()->title(), QStringLiteral("Display 1"));
    // Displays only: the empty windows section has no header.
    card->sourcePopup()->setOpen(true);
    EXPECT_EQ(card->sourcePopup()->list()->headers(), QStringList { QStringLiteral("Displays") });
    card->sourcePopup()->setOpen(false);

    // An identifier that matches no target, as when a chosen window has been closed. The title
    // falls back to "Choose", and no row may be marked as selected.
    model->setSelectedTargetID(QStringLiteral("window-gone"));
    EXPECT_EQ(card->sourcePopup()->title(), QStringLiteral("Choose"));
    card->sourcePopup()->setOpen(true);
    for (QAbstractButton* row : card->sourcePopup()->list()->rows())
        EXPECT_FALSE(row->property("selected").toBool());
}

TEST_F(SettingsCardTest, ChoosingASourceAndAMicrophoneWritesTheModel)
{
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeCard();
    EXPECT_EQ(card->microphonePopup()->title(), QStringLiteral("Microphone A"));

    card->sourcePopup()->setOpen(true);
    EXPECT_EQ(card->sourcePopup()->list()->headers(), (QStringList { QStringLiteral("Displays"), QStringLiteral("Windows") }));
    // Row numbers run on through both sections and leave out the headers: row 0 is the display,
    // row 1 the window.
    click(card->sourcePopup()->list()->rows().at(1));
    EXPECT_EQ(model->selectedTargetID(), QStringLiteral("window-7"));
    EXPECT_EQ(card->sourcePopup()->title(), QStringLiteral("Window 7"));

    card->microphonePopup()->setOpen(true);
    click(card->microphonePopup()->list()->rows().at(1));
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("mic-b"));
    // The choice is also saved, not just held by the model.
    EXPECT_EQ(defaults().string(QStringLiteral("Velkor.micID")), QStringLiteral("mic-b"));
    EXPECT_EQ(card->microphonePopup()->title(), QStringLiteral("Microphone B"));
}

TEST_F(SettingsCardTest, WhatTheDesktopChoosesIsListedUnderAHeaderForScreensAndWindows)
{
    makeModel();
    // Display, window, display: the kinds are mixed on purpose. Grouped by kind, the rows would
    // read dialog, screen, window under two headers; these targets keep the engine's order,
    // dialog, window, screen, under a single one.
    engine->targets = { { CaptureTarget::desktopChoiceID(0), CaptureTarget::Kind::display, 0, { "dialog", "dialog", "dialog" } },
                        { CaptureTarget::desktopChoiceID(2), CaptureTarget::Kind::window, 2, { "window", "window", "window" } },
                        { CaptureTarget::desktopChoiceID(1), CaptureTarget::Kind::display, 1, { "screen", "screen", "screen" } } };
    testing_support::await(model->refreshSources());
    makeCard();
    const std::pair<VKLanguage, const char*> headers[] = { { VKLanguage::chinese, "螢幕與視窗" },
                                                           { VKLanguage::english, "Screens and Windows" },
                                                           { VKLanguage::japanese, "画面とウインドウ" } };
    for (const auto& [language, header] : headers) {
        model->setLanguage(language);
        // Opened anew in each round, after the language has been set, and closed again at the end,
        // so that each language gets a freshly opened list.
        card->sourcePopup()->setOpen(true);
        EXPECT_EQ(card->sourcePopup()->list()->headers(), QStringList { QString::fromUtf8(header) });
        QStringList rows;
        for (QAbstractButton* row : card->sourcePopup()->list()->rows())
            rows << row->text();
        EXPECT_EQ(rows, (QStringList { QStringLiteral("dialog"), QStringLiteral("window"), QStringLiteral("screen") }));
        card->sourcePopup()->setOpen(false);
    }
}

TEST_F(SettingsCardTest, NoMicrophoneShowsItsTitleAndListText)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeCard();
    EXPECT_EQ(card->microphonePopup()->title(), QStringLiteral("No Microphone"));
    card->microphonePopup()->setOpen(true);
    EXPECT_TRUE(card->microphonePopup()->list()->showsEmptyText());
}

TEST_F(SettingsCardTest, LanguageOptionsAreUniqueSortedByTheirOwnNamesWithTheIdentifier)
{
    // en-US comes twice, so four entries have to give three options.
    transcriber->locales = { { QStringLiteral("en-US") }, { QStringLiteral("ja-JP") }, { QStringLiteral("en-US") }, { QStringLiteral("de-DE") } };
    makeModel();
    // bootstrap loads the transcriber's locales into the model, so they have to be set before it
    // runs.
    testing_support::await(model->bootstrap());
    makeCard();
    const QStringList ids = card->localeIDs();
    ASSERT_EQ(ids.size(), 3);
    // By name, not by identifier: "American English" < "Deutsch" < "日本語".
    EXPECT_EQ(ids, (QStringList { QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("ja-JP") }));
    card->languagePopup()->setOpen(true);
    const auto rows = card->languagePopup()->list()->rows();
    ASSERT_EQ(rows.size(), 3);
    // A row carries the name, two spaces and the identifier, while the popup's title below shows
    // the name alone.
    EXPECT_EQ(rows[0]->text(), SettingsCard::localeName(QStringLiteral("en-US")) + QStringLiteral("  en-US"));
    // Row 2 is ja-JP in the sorted order, though it came second from the transcriber. This shows
    // that a click is matched to the sorted list.
    click(rows[2]);
    EXPECT_EQ(model->selectedLocaleID(), QStringLiteral("ja-JP"));
    EXPECT_EQ(card->languagePopup()->title(), SettingsCard::localeName(QStringLiteral("ja-JP")));
}

TEST_F(SettingsCardTest, WithoutSpeechLanguagesTheSavedOneIsTheOnlyOption)
{
    makeModel();
    makeCard();
    // bootstrap is not called here, so no locales are known. The saved language still has to be
    // offered, or the popup would have nothing to show.
    EXPECT_EQ(card->localeIDs(), QStringList { QStringLiteral("zh-TW") });
    // An identifier without a known name is returned unchanged, so a row or title does not end up
    // blank.
    EXPECT_EQ(SettingsCard::localeName(QStringLiteral("xx-nonsense")), QStringLiteral("xx-nonsense"));
    EXPECT_NE(SettingsCard::localeName(QStringLiteral("ja-JP")), QStringLiteral("ja-JP"));
}

TEST_F(SettingsCardTest, RefreshButtonReloadsTheSources)
{
    makeModel();
    makeCard();
    // Counted beforehand, because building the model or the card may already have asked for
    // targets. Only the one call added by the click matters.
    const int before = engine->count(QStringLiteral("availableTargets"));
    engine->targets = { display(3) };
    click(card->refreshButton());
    // The click returns before the new targets are in the model, so the test waits for them before
    // reading the title.
    ASSERT_TRUE(testing_support::spinUntil([&] { return !model->targets().isEmpty(); }));
    EXPECT_EQ(engine->count(QStringLiteral("availableTargets")), before + 1);
    EXPECT_EQ(card->sourcePopup()->title(), QStringLiteral("Display 3"));
}

TEST_F(SettingsCardTest, FolderChooserSetsTheFolderAndCancellingKeepsIt)
{
    makeModel();
    model->setLanguage(VKLanguage::japanese);
    makeCard();
    const QString before = model->outputDirectory();
    QString askedStart, askedPrompt;
    // Empty stands for a cancelled dialog. The chooser below captures this variable by reference,
    // so assigning it later changes what the next click gets.
    std::optional<QString> answer;
    // Takes the place of the desktop's folder dialog, which would block the test, and records what
    // the card passed to it.
    card->setFolderChooser([&](const QString& start, const QString& prompt) {
        askedStart = start;
        askedPrompt = prompt;
        return answer;
    });
    // First click, cancelled: the chooser starts in the current folder with a Japanese prompt, and
    // the folder stays as it was.
    click(card->folderButton());
    EXPECT_EQ(askedStart, before);
    EXPECT_EQ(askedPrompt, QStringLiteral("選択"));
    EXPECT_EQ(model->outputDirectory(), before);

    answer = QStringLiteral("/tmp/orvane-recordings");
    // Second click, answered: the path has to reach the model, the saved defaults, the visible
    // text and the tool tip.
    click(card->folderButton());
    EXPECT_EQ(model->outputDirectory(), QStringLiteral("/tmp/orvane-recordings"));
    EXPECT_EQ(defaults().string(QStringLiteral("Velkor.outputDir")), QStringLiteral("/tmp/orvane-recordings"));
    EXPECT_EQ(card->folderPath()->text(), QStringLiteral("/tmp/orvane-recordings"));
    EXPECT_EQ(card->folderField()->toolTip(), QStringLiteral("/tmp/orvane-recordings"));
}

TEST_F(SettingsCardTest, OpenFolderCreatesAMissingFolderThenShowsIt)
{
    QTemporaryDir temp;
    // Neither a nor b exists in the fresh temporary folder, so the missing parents have to be
    // created along with the last part.
    const QString folder = temp.filePath(QStringLiteral("a/b/Recordings"));
    makeModel();
    model->setOutputDirectory(folder);
    makeCard();
    click(card->openFolderButton());
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(reveal.openedFolders, QStringList { folder });
}

TEST_F(SettingsCardTest, LongPathKeepsItsEnd)
{
    makeModel();
    const QString path = QStringLiteral("/home/someone/a/very/long/path/that/does/not/fit/into/the/field/Recordings");
    model->setOutputDirectory(path);
    makeCard();
    // shownText is what fits into the field. The cut is made at the front, because the last folder
    // name tells the user most.
    const QString shown = card->folderPath()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("…")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Recordings")));
}

TEST_F(SettingsCardTest, TextsAndLabelWidthsFollowTheInterfaceLanguage)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    makeCard();
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Recording Settings"));
    EXPECT_EQ(card->rowLabels().at(2)->text(), QStringLiteral("Speech Language"));
    // The label column has a fixed width for each language: 126 pixels in English, 84 in Chinese
    // and 90 in Japanese.
    EXPECT_EQ(card->rowLabels().at(0)->width(), 126);
    EXPECT_EQ(card->openFolderButton()->face().text, QStringLiteral("Open Folder"));
    model->setLanguage(VKLanguage::chinese);
    // Lays the card out again after the switch, so that the width read below is the one for the
    // new language.
    layout(card);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("錄影設定"));
    EXPECT_EQ(card->rowLabels().at(3)->text(), QStringLiteral("輸出資料夾"));
    EXPECT_EQ(card->rowLabels().at(0)->width(), 84);
    EXPECT_EQ(card->openFolderButton()->face().text, QStringLiteral("打開資料夾"));
    model->setLanguage(VKLanguage::japanese);
    layout(card);
    EXPECT_EQ(card->rowLabels().at(0)->width(), 90);
    EXPECT_EQ(card->folderButton()->face().text, QStringLiteral("フォルダを選択"));
    EXPECT_EQ(card->openFolderButton()->face().text, QStringLiteral("フォルダを開く"));
}

TEST_F(SettingsCardTest, WorksOnlyWhileIdle)
{
    makeModelWithSources();
    makeCard();
    // Holds the start, so that the card can be checked in the preparing phase before the gate lets
    // the recording begin.
    auto gate = engine->hold(QStringLiteral("startRecording"));
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::preparing); }));
    EXPECT_FALSE(card->sourcePopup()->isEnabled());
    EXPECT_FALSE(card->refreshButton()->isEnabled());
    // A click on the disabled popup has to leave it closed; the look of the control alone would
    // not prove that.
    click(card->sourcePopup());
    EXPECT_FALSE(card->sourcePopup()->isOpen());
    click(card->folderButton());
    gate->open();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    // The controls stay locked once preparing has turned into recording.
    EXPECT_FALSE(card->microphonePopup()->isEnabled());
}
