/*
 * Checks the popup button and the list it opens: sizes, section headers, the empty text,
 * selection, and closing by a press outside. The tests set sections and selection while the list
 * is closed, then open it and read the list through the popup. A choice comes back through the
 * callback given at construction, which writes into the fixture, so a test can see both the id and
 * how often it was called.
 */
#include "UIFixture.h"

#include "ui/VKPopup.h"

#include <QPointer>

namespace {

QList<VKPopupSection> oneSection(int count, const QString& title = {})
{
    // An empty title becomes nullopt, so the section has no header. The ids count from id-0, so
    // three options end at id-2.
    VKPopupSection section { QStringLiteral("_"), title.isEmpty() ? std::nullopt : std::optional<QString>(title), {} };
    for (int i = 0; i < count; ++i)
        section.options << VKPopupOption { QStringLiteral("id-%1").arg(i), QStringLiteral("Option %1").arg(i) };
    return { section };
}

}

class PopupTest : public UITest {
protected:
    std::optional<QString> chosen;
    // Counts the calls, since chosen alone cannot tell no call from a call with nullopt.
    int choices = 0;

    VKPopup* makePopup(int width)
    {
        auto* popup = new VKPopup([this](const std::optional<QString>& id) {
            chosen = id;
            ++choices;
        });
        popup->setTitle(QStringLiteral("Choose"));
        return place(popup, { width, 30 });
    }
};

TEST_F(PopupTest, ListIsAsWideAsTheButtonButNeverNarrowerThan220)
{
    // The wider of button and 220 counts: 300 stays 300, 150 becomes 220.
    for (auto [button, list] : { std::pair { 300, 300 }, std::pair { 150, 220 } }) {
        VKPopup* popup = makePopup(button);
        popup->setSections(oneSection(3));
        click(popup);
        ASSERT_TRUE(popup->isOpen());
        EXPECT_EQ(popup->list()->width(), list);
        popup->setOpen(false);
    }
}

TEST_F(PopupTest, ThreeRowsMakeA98PixelListAndSixtyScrollAt420)
{
    VKPopup* popup = makePopup(240);
    popup->setSections(oneSection(3));
    popup->setOpen(true);
    // 98 is three rows of 30 plus 8. Sixty rows would need 1808, so the list stops at 420 and
    // scrolls, with the 60 rows still in it.
    EXPECT_EQ(popup->list()->height(), 98);
    popup->setOpen(false);

    popup->setSections(oneSection(60));
    popup->setOpen(true);
    EXPECT_EQ(popup->list()->height(), 420);
    EXPECT_EQ(popup->list()->rows().size(), 60);
}

TEST_F(PopupTest, EmptySectionsShowOnlyTheEmptyTextAndNoHeader)
{
    VKPopup* popup = makePopup(240);
    popup->setEmptyText(QStringLiteral("Nothing to record. Click Refresh on the right."));
    popup->setSections({ { QStringLiteral("Displays"), QStringLiteral("Displays"), {} },
                         { QStringLiteral("Windows"), QStringLiteral("Windows"), {} } });
    popup->setOpen(true);
    EXPECT_TRUE(popup->list()->showsEmptyText());
    EXPECT_TRUE(popup->list()->headers().isEmpty());
    EXPECT_TRUE(popup->list()->rows().isEmpty());
    // A lower bound of one row plus 8, which leaves room for text that wraps.
    EXPECT_GE(popup->list()->height(), 30 + 8);
    popup->setOpen(false);

    // A titled section with options shows its header; an empty one beside it does not.
    QList<VKPopupSection> sections = oneSection(2, QStringLiteral("Displays"));
    sections << VKPopupSection { QStringLiteral("Windows"), QStringLiteral("Windows"), {} };
    popup->setSections(sections);
    popup->setOpen(true);
    EXPECT_FALSE(popup->list()->showsEmptyText());
    EXPECT_EQ(popup->list()->headers(), QStringList { QStringLiteral("Displays") });
}

TEST_F(PopupTest, ChoosingWritesTheIdAndClosesTheList)
{
    VKPopup* popup = makePopup(240);
    popup->setSections(oneSection(3));
    popup->setSelection(QStringLiteral("id-1"));
    popup->setOpen(true);
    QList<QAbstractButton*> rows = popup->list()->rows();
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    EXPECT_TRUE(rows[1]->property("selected").toBool());
    click(rows[2]);
    EXPECT_EQ(chosen, QStringLiteral("id-2"));
    // The one call is the click; setSelection() above must not call back.
    EXPECT_EQ(choices, 1);
    EXPECT_FALSE(popup->isOpen());
    // The popup never derives its title from the selection.
    EXPECT_EQ(popup->title(), QStringLiteral("Choose"));

    // Having no selection is valid as well, and then no row is marked.
    popup->setSelection(std::nullopt);
    popup->setOpen(true);
    for (QAbstractButton* row : popup->list()->rows())
        EXPECT_FALSE(row->property("selected").toBool());
}

TEST_F(PopupTest, DisabledPopupIsDimmedAndDoesNotOpen)
{
    VKPopup* popup = makePopup(240);
    popup->setSections(oneSection(3));
    popup->setEnabled(false);
    click(popup);
    EXPECT_FALSE(popup->isOpen());
    const QImage image = grab(popup);
    // The grab keeps transparency, so the dimming to 40 % shows as the alpha at the middle of the
    // 240 by 30 button.
    EXPECT_NEAR(pixel(image, 120, 15).alphaF(), 0.4, 0.03);
}

TEST_F(PopupTest, LongTitlesLoseTheirMiddle)
{
    VKPopup* popup = makePopup(200);
    popup->setTitle(QStringLiteral("Built-in Display Number One With A Very Long Name (1920×1080)"));
    const QString shown = popup->shownTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Built")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("1080)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
}

TEST_F(PopupTest, APressOnTheButtonWhileTheListIsOpenOnlyClosesIt)
{
    VKPopup* popup = makePopup(240);
    popup->setSections(oneSection(3));
    for (bool onButton : { true, false }) {
        click(popup);
        ASSERT_TRUE(popup->isOpen());
        // The open list holds the pointer, so the press reaches it first, outside itself.
        QPointer<VKPopupList> list = popup->list();
        const QPoint global = popup->mapToGlobal(onButton ? popup->rect().center() : QPoint(popup->width() + 40, 10));
        // The list must outlive the press that closes it, because its replay attribute is read
        // afterwards; the QPointer shows whether it did.
        QTest::mousePress(list, Qt::LeftButton, {}, list->mapFromGlobal(global));
        EXPECT_FALSE(popup->isOpen());
        // Replayed to the button, the press would open the list again; anywhere else it goes on to its target.
        ASSERT_FALSE(list.isNull());
        // Qt sends a press that closed a popup on to the widget under it unless this attribute is
        // set.
        EXPECT_EQ(list->testAttribute(Qt::WA_NoMouseReplay), onButton);
        // A late reopening would come through the event loop, so the loop runs before the second
        // look.
        testing_support::drainEvents();
        EXPECT_FALSE(popup->isOpen());
        EXPECT_EQ(choices, 0);
    }
}
