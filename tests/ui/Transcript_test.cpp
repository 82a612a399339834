/*
 * Drives a TranscriptCard from a running model and checks its rows, editing fields and scrolling
 * as segments and translations arrive. The helpers depend on an order: startRecording makes the
 * model, makeCard builds the card on it, and say sends a final segment, waits until the model has
 * it and lays the card out. clickText opens the field of a line and type replaces its text without
 * committing. Tests that hold translations answer them by request index, and the card's editing
 * key names the line that is open. A few tests use a VKEditableText with a key of its own, without
 * a card.
 */
#include "UIFixture.h"

#include "ui/SegmentRow.h"
#include "ui/TranscriptCard.h"
#include "ui/VKAccessible.h"
#include "ui/VKButton.h"
#include "ui/VKEditableText.h"
#include "ui/VKLabel.h"
#include "ui/VKSelectableText.h"
#include "ui/VKSpinner.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

TEST(FormatOffsetTest, MinutesAndSecondsThenHours)
{
    // Fractions are cut off, not rounded, so 59.9 stays at 00:59. From 3600 on an hour part
    // without padding comes in front: 3725.4 is 3600 + 2 * 60 + 5.4, which gives 1:02:05. A
    // negative offset counts as zero.
    const std::pair<double, const char*> cases[] = {
        { 0, "00:00" },
        { 59.9, "00:59" },
        { 3599, "59:59" },
        { 3600, "1:00:00" },
        { 3725.4, "1:02:05" },
        { -3, "00:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatOffset(seconds), QString::fromLatin1(text)) << seconds;
}

class TranscriptTest : public UITest {
protected:
    // Null until makeCard runs. say() lays this card out, so the card has to exist before the
    // first say().
    TranscriptCard* card = nullptr;

    TranscriptCard& makeCard(QSize size = { 560, 400 })
    {
        card = place(new TranscriptCard(*model), size);
        return *card;
    }

    // A recording that runs, so segments arrive as they do live.
    void startRecording()
    {
        // The card is built on *model, so this call comes before makeCard.
        makeModelWithSources();
        model->setLanguage(VKLanguage::english);
        model->toggleRecording();
        ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    }

    void stopRecording()
    {
        // The same toggle starts and stops, so this helper needs a recording that runs. Called
        // when idle it would start one instead.
        model->toggleRecording();
        ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::idle); }));
        settle();
    }

    void say(const QString& text, double start)
    {
        // The count is taken before the segment is sent, so the wait ends only when exactly one
        // has been added; a segment that was dropped or merged into another makes it fail.
        const qsizetype before = model->segments().size();
        transcriber->emitFinal(segment(text, start));
        ASSERT_TRUE(testing_support::spinUntil([&] { return model->segments().size() == before + 1; }));
        settle();
        // Rows get their places in this layout, which tests rely on when they click on a line or
        // read the scroll range.
        layout(card);
    }

    void clickText(VKEditableText* text)
    {
        // The point lies close to the top left corner, so it falls on the first line even when the
        // text is short.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(10, 8));
        settle();
    }

    void type(VKEditableText* text, const QString& replacement)
    {
        // The field exists only while the line is edited, so clickText or the editing key has to
        // open it first. Selecting everything makes the typed text replace the old one instead of
        // adding to it.
        ASSERT_NE(text->field(), nullptr);
        text->field()->selectAll();
        QTest::keyClicks(text->field(), replacement);
    }
};

TEST_F(TranscriptTest, EmptyCardShowsThePlaceholderOfThePhase)
{
    // startRecording() is not used here, because the placeholder of the idle phase has to be
    // checked before a recording begins.
    makeModelWithSources();
    model->setLanguage(VKLanguage::english);
    makeCard();
    EXPECT_TRUE(card->emptyText()->isVisible());
    EXPECT_FALSE(card->scrollArea()->isVisible());
    EXPECT_TRUE(card->emptyText()->text().startsWith(QStringLiteral("Once recording starts")));
    EXPECT_FALSE(card->noteLabel()->isVisible());

    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    EXPECT_EQ(card->emptyText()->text(), QStringLiteral("Listening. The transcript will appear here when you speak."));

    // The live text alone is enough to show the list.
    transcriber->emitVolatile(QStringLiteral("hello wor"));
    ASSERT_TRUE(testing_support::spinUntil([&] { return card->scrollArea()->isVisible(); }));
    EXPECT_TRUE(card->liveRow()->isVisible());
    EXPECT_EQ(card->liveText()->text(), QStringLiteral("hello wor"));
    EXPECT_TRUE(card->liveText()->font().italic());
    // The note about editing stays hidden while there is only live text; it appears with the first
    // finished row.
    EXPECT_FALSE(card->noteLabel()->isVisible());
}

TEST_F(TranscriptTest, RowsShowTimeTextAndTranslationsAsTheyArrive)
{
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("First sentence."), 65.5);
    ASSERT_EQ(card->rows().size(), 1);
    SegmentRow* row = card->rows().at(0);
    EXPECT_TRUE(card->noteLabel()->isVisible());
    EXPECT_EQ(card->noteLabel()->text(), QStringLiteral("Click any text to edit it"));
    // 65.5 seconds are one minute and 5.5 seconds, and the half is cut off.
    EXPECT_EQ(row->time()->text(), QStringLiteral("01:05"));
    EXPECT_EQ(row->original()->text(), QStringLiteral("First sentence."));
    EXPECT_EQ(row->englishLabel()->text(), QStringLiteral("English"));
    // The label column has a fixed width for each language: 64 here, and 44 in Japanese, as a
    // later test checks.
    EXPECT_EQ(row->englishLabel()->width(), 64);
    // Still being translated while recording.
    EXPECT_TRUE(row->englishProgress()->isVisible());
    EXPECT_FALSE(row->english()->isVisible());

    translator->complete(0);
    ASSERT_TRUE(testing_support::spinUntil([&] { return row->english()->isVisible(); }));
    EXPECT_EQ(row->english()->text(), QStringLiteral("en:First sentence."));
    // One request brings both translations, so the Japanese text is there as soon as the English
    // one shows.
    EXPECT_EQ(row->japanese()->text(), QStringLiteral("ja:First sentence."));
    // Comparing the pointers shows that the row was updated and not rebuilt. A rebuilt row would
    // lose an open field, and tests that keep a SegmentRow* across updates would be left with a
    // dangling one.
    EXPECT_EQ(card->rows().at(0), row) << "a row is kept while its segment stays";
}

TEST_F(TranscriptTest, AfterTheRecordingAMissingTranslationCanBeTypedIn)
{
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("Untranslated."), 1);
    translator->fail(0, fakeError(QStringLiteral("no claude")));
    settle();
    stopRecording();
    SegmentRow* row = card->rows().at(0);
    EXPECT_TRUE(row->english()->isVisible());
    // shownText() gives what is drawn, which for a missing translation is the placeholder and not
    // a text of the segment.
    EXPECT_EQ(row->english()->shownText(), QStringLiteral("Not translated"));
    EXPECT_EQ(row->english()->shownColor(), VKStyle::gray(VKGray::tertiaryText, QXThemeMode::dark));

    clickText(row->english());
    ASSERT_NE(row->english()->field(), nullptr);
    type(row->english(), QStringLiteral("Typed by hand"));
    QTest::keyClick(row->english()->field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(row->english()->field(), nullptr);
    EXPECT_FALSE(card->editingKey().value().has_value());
    EXPECT_EQ(model->segments().at(0).english, QStringLiteral("Typed by hand"));
    // An English line typed by hand is recorded by the segment's id, which is what keeps a later
    // retranslation from replacing it.
    EXPECT_TRUE(model->manualEnglishIDs().contains(model->segments().at(0).id));
    EXPECT_EQ(row->english()->text(), QStringLiteral("Typed by hand"));
}

TEST_F(TranscriptTest, EscapeDiscardsTheDraftAndAnotherClickCommitsTheFirst)
{
    startRecording();
    makeCard();
    say(QStringLiteral("One."), 0);
    say(QStringLiteral("Two."), 2);
    stopRecording();
    SegmentRow* first = card->rows().at(0);
    SegmentRow* second = card->rows().at(1);

    clickText(first->original());
    type(first->original(), QStringLiteral("Discarded"));
    QTest::keyClick(first->original()->field(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->segments().at(0).original, QStringLiteral("One."));
    EXPECT_EQ(first->original()->text(), QStringLiteral("One."));

    clickText(first->original());
    // The key is the segment's id in upper case without braces, followed by the name of the line,
    // so it names one line of one row.
    EXPECT_EQ(card->editingKey().value(),
              model->segments().at(0).id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-original"));
    type(first->original(), QStringLiteral("Uno."));
    // There is one editing key for the whole card, so opening the second line closes the first,
    // and closing it this way commits its draft. Only Escape throws a draft away.
    clickText(second->original());
    EXPECT_EQ(model->segments().at(0).original, QStringLiteral("Uno."));
    ASSERT_NE(second->original()->field(), nullptr);
    EXPECT_EQ(second->original()->field()->toPlainText(), QStringLiteral("Two."));
    // The focus may arrive after the field has been made, so it is waited for and not checked at
    // once.
    EXPECT_TRUE(testing_support::spinUntil([&] { return second->original()->field()->hasFocus(); }, std::chrono::seconds(2)));
    // The corrected sentence is translated again.
    EXPECT_TRUE(testing_support::spinUntil([&] { return model->segments().at(0).english == QStringLiteral("en:Uno."); }));

    // A click on the list's background ends the editing and commits, as Return does.
    type(second->original(), QStringLiteral("Dos."));
    // The bottom left corner of the background lies clear of the two short rows, so the click does
    // not land on a text.
    QTest::mouseClick(card->listBackground(), Qt::LeftButton, {}, QPoint(2, card->listBackground()->height() - 2));
    settle();
    EXPECT_FALSE(card->editingKey().value().has_value());
    EXPECT_EQ(model->segments().at(1).original, QStringLiteral("Dos."));
}

TEST_F(TranscriptTest, RetranslatedLinesShowProgressExceptHandWrittenOnes)
{
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("Hello."), 0);
    translator->complete(0);
    settle();
    stopRecording();
    SegmentRow* row = card->rows().at(0);
    const QUuid id = model->segments().at(0).id;
    // The English line is made a hand-written one before the original changes; the order matters,
    // since the edit of the original starts the retranslation that must leave it alone.
    model->editTranslation(id, VKLanguage::english, QStringLiteral("Hi (mine)."));
    model->editOriginal(id, QStringLiteral("Hello there."));
    settle();
    ASSERT_TRUE(model->retranslatingIDs().contains(id));
    EXPECT_FALSE(row->isInProgress(VKLanguage::english));
    EXPECT_TRUE(row->isInProgress(VKLanguage::japanese));
    EXPECT_TRUE(row->japaneseProgress()->isVisible());
    EXPECT_TRUE(row->english()->isVisible());
    // Indexes count requests from the first one and are not used again: 0 was the translation of
    // "Hello.", so the retranslation is 1.
    translator->complete(1);
    ASSERT_TRUE(testing_support::spinUntil([&] { return !model->retranslatingIDs().contains(id); }));
    EXPECT_TRUE(row->japanese()->isVisible());
    EXPECT_EQ(row->japanese()->text(), QStringLiteral("ja:Hello there."));
    // The answer to request 1 covers English too, yet the hand-written line stays as it was.
    EXPECT_EQ(row->english()->text(), QStringLiteral("Hi (mine)."));
}

// What a screen reader is told of a line: a translation in progress is a busy
// indicator saying which, and the field a line turns into takes its name.
TEST_F(TranscriptTest, TranslationsInProgressAndOpenFieldsAreNamedForAScreenReader)
{
    // Called before the first query, since Qt keeps the accessible interface it first makes for an
    // object.
    VKAccessible::install();
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("Hello."), 65);
    SegmentRow* row = card->rows().at(0);
    ASSERT_TRUE(row->englishProgress()->isVisible());
    const auto element = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    const auto spinnerOf = [](QWidget* progress) { return progress->findChild<VKSpinner*>(); };
    EXPECT_EQ(element(spinnerOf(row->englishProgress()))->text(QAccessible::Name), QStringLiteral("Translating into English"));
    EXPECT_EQ(element(spinnerOf(row->japaneseProgress()))->text(QAccessible::Name), QStringLiteral("Translating into Japanese"));
    EXPECT_TRUE(element(spinnerOf(row->englishProgress()))->state().busy);
    model->setLanguage(VKLanguage::japanese);
    // The name is asked for again on the same spinner, so it has to follow the language without
    // the row being made anew.
    EXPECT_EQ(element(spinnerOf(row->englishProgress()))->text(QAccessible::Name), QStringLiteral("英語に翻訳中"));
    model->setLanguage(VKLanguage::english);
    translator->complete(0);
    settle();
    stopRecording();

    // The field takes its name from the text of the line. Its description tells which line it is:
    // the time for the original, where 65 seconds read 01:05, and the language for a translation.
    const struct {
        VKEditableText* line;
        const char* name;
        const char* description;
    } cases[] = {
        { row->original(), "Hello.", "01:05" },
        { row->english(), "en:Hello.", "English" },
        { row->japanese(), "ja:Hello.", "Japanese" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element(c.line)->text(QAccessible::Name), QString::fromUtf8(c.name));
        clickText(c.line);
        ASSERT_NE(c.line->field(), nullptr);
        QAccessibleInterface* field = element(c.line->field());
        EXPECT_EQ(field->role(), QAccessible::EditableText);
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(field->text(QAccessible::Description), QString::fromUtf8(c.description));
        // Clearing the key closes the field with its text unchanged, so the next case starts with
        // no line open and the same texts.
        card->editingKey().setValue(std::nullopt);
        settle();
    }
}

TEST_F(TranscriptTest, FollowingTheBottomStopsWhenTheUserScrollsUp)
{
    // No recording is needed, because the test passes scroll positions straight to scrolled().
    makeModel();
    makeCard();
    // The arguments are the scroll offset, the height of the view and the height of the content.
    // 500 + 300 reaches 800, the very bottom, while an offset of 400 leaves 100 pixels below the
    // view.
    card->scrolled(500, 300, 800);
    EXPECT_TRUE(card->followsBottom());
    card->scrolled(400, 300, 800);
    EXPECT_FALSE(card->followsBottom());
    EXPECT_TRUE(card->jumpButton()->isVisible());
    // Within 24 pixels of the bottom counts as the bottom.
    card->scrolled(480, 300, 800);
    EXPECT_TRUE(card->followsBottom());
    EXPECT_FALSE(card->jumpButton()->isVisible());
    card->scrolled(300, 300, 800);
    EXPECT_FALSE(card->followsBottom());
    card->scrolled(299, 300, 800);
    EXPECT_FALSE(card->followsBottom());
    // Down one pixel, then up by 1 and by 1.5: with 200 pixels or more still below, such small
    // steps do not bring following back.
    card->scrolled(300, 300, 800);
    card->scrolled(299, 300, 800);
    card->scrolled(297.5, 300, 800);
    EXPECT_FALSE(card->followsBottom());

    // While following, the list grows below the view: that is no scrolling by the user.
    card->scrolled(1700, 300, 2000);
    // The offset stays at 1700 while the content grows by 500, so the view is now 500 pixels from
    // the bottom. Following goes on because the offset has not moved up; the distance alone does
    // not end it.
    card->scrolled(1700, 300, 2500);
    EXPECT_TRUE(card->followsBottom());
    // One pixel up keeps following; one and a half does not.
    card->scrolled(1699, 300, 2500);
    EXPECT_TRUE(card->followsBottom());
    // The step is measured from the offset of the call before: 1699 to 1697.5 is 1.5 pixels.
    card->scrolled(1697.5, 300, 2500);
    EXPECT_FALSE(card->followsBottom());
    click(card->jumpButton());
    EXPECT_TRUE(card->followsBottom());
}

TEST_F(TranscriptTest, NewTextScrollsToTheBottomUnlessATextIsEdited)
{
    startRecording();
    // The card is low enough for twelve sentences to need scrolling.
    makeCard({ 560, 240 });
    for (int i = 0; i < 12; ++i)
        say(QStringLiteral("Sentence number %1 of a long talk.").arg(i), i * 3);
    QScrollBar* bar = card->scrollArea()->verticalScrollBar();
    // Without a scroll range the next check would hold trivially, with value and maximum both 0.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(testing_support::spinUntil([&] { return bar->value() == bar->maximum(); }));

    // The user scrolls up: new text no longer moves the list, and the jump button shows.
    bar->setValue(0);
    settle();
    EXPECT_FALSE(card->followsBottom());
    EXPECT_TRUE(card->jumpButton()->isVisible());
    say(QStringLiteral("More."), 40);
    EXPECT_EQ(bar->value(), 0);

    click(card->jumpButton());
    EXPECT_TRUE(testing_support::spinUntil([&] { return bar->value() == bar->maximum(); }));

    // A new recording clears the transcript and follows again.
    bar->setValue(0);
    settle();
    stopRecording();
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    settle();
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_TRUE(card->followsBottom());
    EXPECT_FALSE(card->jumpButton()->isVisible());
}

TEST_F(TranscriptTest, WhileATextIsEditedNewTextDoesNotMoveTheList)
{
    startRecording();
    makeCard({ 560, 240 });
    for (int i = 0; i < 10; ++i)
        say(QStringLiteral("Sentence number %1 of a long talk.").arg(i), i * 3);
    QScrollBar* bar = card->scrollArea()->verticalScrollBar();
    // The range has to be above 0 as well, or an empty range would end the wait before there is
    // anything to scroll.
    ASSERT_TRUE(testing_support::spinUntil([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }));
    SegmentRow* last = card->rows().last();
    clickText(last->original());
    ASSERT_NE(last->original()->field(), nullptr);
    const int before = bar->value();
    say(QStringLiteral("A sentence that arrives during the edit."), 40);
    EXPECT_EQ(bar->value(), before);
    // The list did grow, so an unchanged bar value means that it was held still. Following stays
    // on all the while: an edit holds the list but does not count as scrolling up.
    EXPECT_GT(bar->maximum(), before);
    EXPECT_TRUE(card->followsBottom());
    // The open field survives the new row.
    EXPECT_NE(last->original()->field(), nullptr);
}

TEST_F(TranscriptTest, WhileSavingMissingTranslationsStillShowProgress)
{
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("Waiting."), 0);
    // The held gate keeps the engine's stopRecording from finishing, so the model stays in the
    // finishing phase until gate->open() and the rows can be checked there.
    auto gate = engine->hold(QStringLiteral("stopRecording"));
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::finishing); }));
    settle();
    SegmentRow* row = card->rows().at(0);
    EXPECT_TRUE(row->englishProgress()->isVisible());
    EXPECT_TRUE(row->japaneseProgress()->isVisible());

    model->setLanguage(VKLanguage::japanese);
    EXPECT_EQ(row->englishLabel()->text(), QStringLiteral("英語"));
    EXPECT_EQ(row->japaneseLabel()->text(), QStringLiteral("日本語"));
    // The width of the label column changes with the language, so the card is laid out again
    // before it is read.
    layout(card);
    EXPECT_EQ(row->englishLabel()->width(), 44);
    EXPECT_EQ(row->original()->toolTip(), QStringLiteral("クリックして編集"));
    gate->open();
    // The held request gets its answer too, so nothing is left for the finishing phase to wait
    // for.
    translator->fail(0, fakeError(QStringLiteral("gone")));
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::idle); }, std::chrono::seconds(20)));
}

TEST_F(TranscriptTest, RecordPressedDuringAnEditSavesTheCorrectionBeforeTheStartClearsIt)
{
    startRecording();
    makeCard();
    say(QStringLiteral("Helo wrld."), 0);
    stopRecording();
    SegmentRow* row = card->rows().at(0);
    clickText(row->original());
    type(row->original(), QStringLiteral("Hello world."));
    // Stopping may already have exported, so the number of calls is noted to show that a further
    // export comes from the correction.
    const qsizetype exportsBefore = exporter->calls.size();

    // The button and its shortcut both land here; neither takes the focus from the field.
    model->toggleRecording();
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->phase().is(AppModel::Phase::Kind::recording); }));
    settle();
    EXPECT_FALSE(card->editingKey().value().has_value());
    ASSERT_GT(exporter->calls.size(), exportsBefore) << "the correction is saved into the last recording's subtitles";
    // The start clears the transcript, so the correction has to be committed and exported before
    // that. The last export therefore holds the old recording's segment with its new text.
    EXPECT_EQ(exporter->calls.last().segments.at(0).original, QStringLiteral("Hello world."));
    EXPECT_TRUE(card->rows().isEmpty());
}

TEST_F(TranscriptTest, TheEditingKeyGoesWithItsRow)
{
    startRecording();
    makeCard({ 560, 240 });
    say(QStringLiteral("One."), 0);
    stopRecording();
    clickText(card->rows().at(0)->original());
    ASSERT_TRUE(card->editingKey().value().has_value());
    // The field must have the focus first, so that the other window really takes it away.
    ASSERT_TRUE(testing_support::spinUntil([&] { return card->rows().at(0)->original()->field()->hasFocus(); }));
    // Another window takes the focus, so none moves when the row goes; the edit stays open meanwhile.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_TRUE(card->editingKey().value().has_value());

    // A start that does not pass through the button still clears the transcript.
    testing_support::await(model->startRecording());
    settle();
    ASSERT_TRUE(card->rows().isEmpty());
    // A key left behind would name a row that is gone, and the card would go on as if a text were
    // edited, holding the list still.
    EXPECT_FALSE(card->editingKey().value().has_value());
    // So the list follows new text again.
    for (int i = 0; i < 10; ++i)
        say(QStringLiteral("Sentence number %1 of a long talk.").arg(i), i * 3);
    QScrollBar* bar = card->scrollArea()->verticalScrollBar();
    EXPECT_TRUE(testing_support::spinUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
}

TEST_F(TranscriptTest, AFieldThatIsDestroyedCommitsNothing)
{
    makeModel();
    VKEditingKey key;
    QStringList commits;
    auto* text = new VKEditableText(QStringLiteral("k"), key, 16, VKGray::primaryText, QString(),
                                    [&](QString draft) { commits << draft; });
    text->setText(QStringLiteral("Shown."));
    place(text, { 300, 40 });
    // Setting the key to the name given to the constructor opens the field, without a click.
    key.setValue(QStringLiteral("k"));
    ASSERT_NE(text->field(), nullptr);
    // The field is still open and the key still set, so the text goes in the middle of an edit.
    // Losing the field this way must not call the commit function.
    delete text;
    EXPECT_TRUE(commits.isEmpty());
}

TEST_F(TranscriptTest, ALateTranslationSurvivesAnUnchangedCommit)
{
    translator->holdTranslations = true;
    startRecording();
    makeCard();
    say(QStringLiteral("Late."), 0);
    // The stop's wait for translations runs out on the virtual clock.
    stopRecording();
    SegmentRow* row = card->rows().at(0);
    // The request is still held, so it can be answered with complete(0) after the recording has
    // ended.
    ASSERT_EQ(row->english()->shownText(), QStringLiteral("Not translated"));
    clickText(row->english());
    ASSERT_NE(row->english()->field(), nullptr);

    // The translation arrives while the field of that same line is open, and the draft in it was
    // started from a missing translation.
    translator->complete(0);
    ASSERT_TRUE(testing_support::spinUntil([&] { return model->segments().at(0).english.has_value(); }));
    settle();
    // The user clicks away without typing.
    QTest::mouseClick(card->listBackground(), Qt::LeftButton, {}, QPoint(2, card->listBackground()->height() - 2));
    settle();
    EXPECT_FALSE(card->editingKey().value().has_value());
    const TranscriptSegment& segment = model->segments().at(0);
    EXPECT_EQ(segment.english, QStringLiteral("en:Late."));
    // Had the untouched draft been stored, it would have replaced the translation and marked the
    // line as written by hand, which would also shut it out of later retranslations.
    EXPECT_FALSE(model->manualEnglishIDs().contains(segment.id));
    EXPECT_EQ(row->english()->text(), QStringLiteral("en:Late."));
    ASSERT_FALSE(exporter->calls.isEmpty());
    // The late translation reaches the subtitles as well, not just the card.
    EXPECT_EQ(exporter->calls.last().segments.at(0).english, QStringLiteral("en:Late."));
}

TEST_F(TranscriptTest, CommittingAnUnchangedTextStillCallsOnCommit)
{
    makeModel();
    VKEditingKey key;
    QStringList commits;
    auto* text = place(new VKEditableText(QStringLiteral("k"), key, 16, VKGray::primaryText, QString(),
                                          [&](QString draft) { commits << draft; }),
                       { 300, 40 });
    text->setText(QStringLiteral("Before."));
    key.setValue(QStringLiteral("k"));
    // Clearing the key closes the field and commits, even though nothing was typed.
    key.setValue(std::nullopt);
    // A text that changed underneath the open field is handed on as it now is.
    key.setValue(QStringLiteral("k"));
    text->setText(QStringLiteral("After."));
    key.setValue(std::nullopt);
    // What the user typed wins over a change underneath.
    key.setValue(QStringLiteral("k"));
    text->field()->setPlainText(QStringLiteral("Typed."));
    text->setText(QStringLiteral("Later."));
    key.setValue(std::nullopt);
    // One commit for each closing, in order. "Later." is missing because the typed draft was
    // handed on in its place.
    EXPECT_EQ(commits, (QStringList { QStringLiteral("Before."), QStringLiteral("After."), QStringLiteral("Typed.") }));
}

TEST_F(TranscriptTest, TheOpenFieldSelectsInTheAccentFill)
{
    startRecording();
    makeCard();
    say(QStringLiteral("Selected."), 0);
    stopRecording();
    clickText(card->rows().at(0)->original());
    QPlainTextEdit* field = card->rows().at(0)->original()->field();
    ASSERT_NE(field, nullptr);
    // The accent is read from the card's own palette, so the check holds for whichever theme the
    // card is shown in.
    const QColor accent = qxQColor(qxPalette(card).accentFill);
    EXPECT_EQ(field->palette().color(QPalette::Highlight), accent);
    EXPECT_EQ(field->palette().color(QPalette::HighlightedText), VKStyle::onProminent());
}
