/*
 * Checks the card that lists a recording's output files: the symbol per file, the reveal and close
 * buttons, and how long names are cut and copied. The model's file list is set before the card is
 * built, and the fixture's reveal object records the requests so that a test can read them back. A
 * cut name keeps its full text beside the shown one, and copying depends on that.
 */
#include "UIFixture.h"

#include "ui/OutputFilesCard.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKSelectableText.h"

#include <QClipboard>

TEST(OutputFilesSymbolTest, SubtitlesGetTheDocumentSymbolWhateverTheCase)
{
    // The last extension alone decides, without regard to case, so a.en.srt counts as a subtitle.
    // A transcript in .txt gets the film symbol, as the .wav does.
    EXPECT_EQ(OutputFilesCard::symbolFor(QStringLiteral("/r/a.en.srt")), VKSymbol::docText);
    EXPECT_EQ(OutputFilesCard::symbolFor(QStringLiteral("/r/a.SRT")), VKSymbol::docText);
    EXPECT_EQ(OutputFilesCard::symbolFor(QStringLiteral("/r/a.vtt")), VKSymbol::docText);
    EXPECT_EQ(OutputFilesCard::symbolFor(QStringLiteral("/r/a.transcript.txt")), VKSymbol::film);
    EXPECT_EQ(OutputFilesCard::symbolFor(QStringLiteral("/r/a mic.wav")), VKSymbol::film);
}

TEST_F(UITest, OutputFilesListTheNamesAndRevealThem)
{
    makeModel();
    model->setLanguage(VKLanguage::english);
    const QList<FilePath> files { QStringLiteral("/rec/Recording 2025-03-05 14.07.09.mov"),
                                  QStringLiteral("/rec/Recording 2025-03-05 14.07.09 system.wav"),
                                  QStringLiteral("/rec/Recording 2025-03-05 14.07.09.en.srt") };
    model->setLastOutputFiles(files);
    auto* card = place(new OutputFilesCard(*model, reveal), { 560, 200 });
    EXPECT_EQ(card->heading()->text(), QStringLiteral("Output Files"));
    ASSERT_EQ(card->fileNames().size(), 3);
    // fullText() is the name without its folder and without a cut; text() may be shortened to fit.
    EXPECT_EQ(card->fileNames().at(0)->fullText(), QStringLiteral("Recording 2025-03-05 14.07.09.mov"));
    EXPECT_EQ(card->fileNames().at(0)->textColor(), VKStyle::gray(VKGray::primaryText, QXThemeMode::dark));
    EXPECT_TRUE(card->fileNames().at(0)->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(card->revealButtons().at(0)->face().text, QStringLiteral("Show in Folder"));
    EXPECT_EQ(card->revealAllButton()->face().text, QStringLiteral("Show All in Folder"));

    click(card->revealButtons().at(1));
    click(card->revealAllButton());
    ASSERT_EQ(reveal.revealed.size(), 2);
    // A row's button hands over its own file as a list of one; the other button hands over the
    // three files in a single request, not one request per file.
    EXPECT_EQ(reveal.revealed[0], QStringList { files[1] });
    EXPECT_EQ(reveal.revealed[1], QStringList(files));
    // Revealing leaves the list alone; closing the card is what empties it in the model.
    EXPECT_EQ(model->lastOutputFiles(), files);

    click(card->closeButton());
    EXPECT_TRUE(model->lastOutputFiles().isEmpty());
}

TEST_F(UITest, LongFileNamesKeepTheirBeginningAndExtension)
{
    makeModel();
    const QString name = QStringLiteral("Recording 2025-03-05 14.07.09 cam2 A Very Long Camera Name Indeed For This Row.mov");
    model->setLastOutputFiles({ QStringLiteral("/rec/") + name });
    auto* card = place(new OutputFilesCard(*model, reveal), { 480, 120 });
    const QString shown = card->fileNames().at(0)->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Recording")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mov")));
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
}

TEST_F(UITest, CopyingACutFileNameCopiesTheWholeName)
{
    makeModel();
    const QString name = QStringLiteral("Recording 2025-03-05 14.07.09 cam2 A Very Long Camera Name Indeed For This Row.mov");
    const QString shortName = QStringLiteral("Recording.mov");
    model->setLastOutputFiles({ QStringLiteral("/rec/") + name, QStringLiteral("/rec/") + shortName });
    auto* card = place(new OutputFilesCard(*model, reveal), { 480, 160 });
    VKSelectableText* cut = card->fileNames().at(0);
    ASSERT_TRUE(cut->isElided());
    // The user drags across the shown name.
    QTest::mousePress(cut, Qt::LeftButton, {}, QPoint(1, cut->height() / 2));
    // The drag runs from one pixel inside the left edge to one inside the right at half height, to
    // take in the shown text across its cut.
    QTest::mouseMove(cut, QPoint(cut->width() - 1, cut->height() / 2));
    QTest::mouseRelease(cut, Qt::LeftButton, {}, QPoint(cut->width() - 1, cut->height() / 2));
    ASSERT_TRUE(cut->hasSelectedText());
    cut->copySelection();
    // The selection is made on the shortened text, but the clipboard must get the name behind it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), name);
    // And with the Copy key.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied first, so the name cannot be left over from copySelection().
    QTest::keySequence(cut, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), name);

    // A name shown whole copies what is selected of it.
    VKSelectableText* whole = card->fileNames().at(1);
    ASSERT_FALSE(whole->isElided());
    // Nine characters are Recording without .mov: for an uncut name the copy is not widened to the
    // whole.
    whole->setSelection(0, 9);
    whole->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Recording"));
}
