/*
 * Checks the shared look of the controls: the greys of both themes, and how buttons, checkboxes
 * and cards draw themselves. Widgets are placed in the fixture's window, grabbed as images and
 * compared at single pixels, mostly with a small tolerance for drawing differences. Colours and
 * sizes that a widget reports itself are compared exactly. The expected colours are those of the
 * dark theme.
 */
#include "UIFixture.h"

#include "ui/VKButton.h"
#include "ui/VKCard.h"
#include "ui/VKCheckbox.h"
#include "ui/VKLabel.h"

using design_testing::near;
using design_testing::rgb;

namespace {

QColor grayOf(VKGray gray, QXThemeMode theme)
{
    return VKStyle::gray(gray, theme);
}

}

TEST(VKStyleTest, GreysFollowTheThemeAndFixedColoursDoNot)
{
    // A grey is a share of 255, rounded: 0.12 × 255 = 30.6 gives 31, and 0.90 × 255 = 229.5 gives
    // 230. Red, green and blue are equal, so one number for each theme is enough.
    struct Case {
        VKGray gray;
        int dark;
        int light;
    };
    // 0.08 -> 20, 0.90 -> 230, 0.12 -> 31, 0.98 -> 250 ...
    const Case cases[] = {
        { VKGray::windowBackground, 20, 230 },
        { VKGray::cardFill, 31, 250 },
        { VKGray::controlFill, 46, 219 },
        { VKGray::cardStroke, 64, 189 },
        { VKGray::primaryText, 255, 20 },
        { VKGray::secondaryText, 158, 92 },
        { VKGray::tertiaryText, 117, 128 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grayOf(c.gray, QXThemeMode::dark), QColor(c.dark, c.dark, c.dark)) << int(c.gray);
        EXPECT_EQ(grayOf(c.gray, QXThemeMode::light), QColor(c.light, c.light, c.light)) << int(c.gray);
    }
    EXPECT_EQ(VKStyle::alertRed(), QColor(230, 92, 92));
    EXPECT_EQ(VKStyle::onProminent(), QColor(20, 20, 20));
    // Only red is fixed exactly; for the rest it is enough that red > green > blue, which keeps
    // the colour between yellow and red.
    const QColor amber = VKStyle::warnAmber();
    EXPECT_EQ(amber.red(), 242);
    EXPECT_GT(amber.red(), amber.green());
    EXPECT_GT(amber.green(), amber.blue());
}

TEST_F(UITest, OrdinaryButtonHasABorderAndAProminentOneHasNone)
{
    auto* box = new QWidget;
    auto* ordinary = new VKButton({ std::nullopt, QStringLiteral("Close") }, box);
    auto* prominent = new VKButton({ std::nullopt, QStringLiteral("Record") }, box);
    prominent->setProminent(true);
    // Below the first button, which is 30 pixels high, so the two do not overlap.
    prominent->move(0, 40);
    place(box, { 200, 80 });
    const QXPalette& palette = scope->palette();

    const QImage plain = grab(ordinary);
    // Row 0 at half the width lies on the top border. The next sample, 3 pixels in and 8 below the
    // middle, lies in the fill, clear of the label.
    EXPECT_TRUE(near(pixel(plain, ordinary->width() / 2, 0), grayOf(VKGray::cardStroke, QXThemeMode::dark), 2));
    EXPECT_TRUE(near(pixel(plain, 3, ordinary->height() / 2 + 8), grayOf(VKGray::controlFill, QXThemeMode::dark), 2));
    EXPECT_EQ(ordinary->labelColor(), grayOf(VKGray::primaryText, QXThemeMode::dark));
    EXPECT_EQ(ordinary->height(), 30);

    const QImage loud = grab(prominent);
    // The same spot on the top edge now has the accent fill, which shows that no border is drawn
    // over it.
    EXPECT_TRUE(near(pixel(loud, prominent->width() / 2, 0), rgb(palette.accentFill), 2));
    EXPECT_EQ(prominent->labelColor(), VKStyle::onProminent());
}

TEST_F(UITest, PressingDarkensOnlyTheFillAndDisablingDimsTheButton)
{
    auto* button = place(new VKButton({ std::nullopt, QStringLiteral("Choose Folder") }), { 160, 30 });
    const QColor normal = button->fillColor();
    button->setDown(true);
    const QColor pressed = button->fillColor();
    // Brightness falls by 0.08: the control grey 46 / 255 = 0.18 goes to about 0.10. One step of 1
    // / 255 is about 0.004, so 0.005 allows for rounding.
    EXPECT_NEAR(pressed.valueF(), normal.valueF() - 0.08, 0.005);
    EXPECT_EQ(button->labelColor(), grayOf(VKGray::primaryText, QXThemeMode::dark));
    button->setDown(false);

    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    button->setEnabled(false);
    const QImage dimmed = grab(button);
    // 40 % of the control fill over nothing.
    EXPECT_NEAR(pixel(dimmed, 4, 20).alphaF(), 0.4, 0.02);
    // Disabled, the button has to swallow the click; enabled again, the same click counts once.
    click(button);
    EXPECT_EQ(clicks, 0);
    button->setEnabled(true);
    click(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

TEST_F(UITest, ToggleButtonKeepsItsSizeAndSwitchesOnlyItsFill)
{
    auto* toggle = new VKButton({ std::nullopt, QStringLiteral("Flip Horizontal") });
    toggle->setCheckable(true);
    place(toggle, { 200, 30 });
    const QSize off = toggle->sizeHint();
    EXPECT_FALSE(toggle->isProminent());
    // The click only checks the button; setProminent is not called, so the accent fill has to
    // follow from the checked state.
    click(toggle);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isProminent());
    EXPECT_EQ(toggle->sizeHint(), off);
    EXPECT_EQ(toggle->fillColor(), rgb(scope->palette().accentFill));
    EXPECT_EQ(toggle->labelColor(), VKStyle::onProminent());
}

TEST_F(UITest, ButtonIsAsWideAsItsWidestFace)
{
    auto* button = new VKButton({ VKSymbol::recordCircle, QStringLiteral("Record") });
    const QSize one = button->sizeHint();
    // The second face is the wider one, so the size hint has to grow at once and then stay the
    // same whichever face is shown. Otherwise the layout would jump when the text changes.
    button->setFaces({ { VKSymbol::recordCircle, QStringLiteral("Record") }, { VKSymbol::stopFill, QStringLiteral("Stop the recording") } });
    const QSize two = button->sizeHint();
    EXPECT_GT(two.width(), one.width());
    button->showFace(0);
    EXPECT_EQ(button->sizeHint(), two);
    button->showFace(1);
    EXPECT_EQ(button->sizeHint(), two);
    // This button has no parent and is not placed in the window, so nothing else deletes it.
    delete button;
}

TEST_F(UITest, CheckboxShowsAnEmptyGreyBoxOrTheAccentWithACheckMark)
{
    auto* box = place(new VKCheckbox(QStringLiteral("2")), { 60, 30 });
    EXPECT_EQ(box->height(), 30);
    EXPECT_EQ(box->boxFill(), grayOf(VKGray::controlFill, QXThemeMode::dark));
    const QImage off = grab(box);
    // Inside the box, away from the border.
    EXPECT_TRUE(near(pixel(off, 10, 15), grayOf(VKGray::controlFill, QXThemeMode::dark), 2));
    // The gap between box and label takes clicks too.
    click(box, QPoint(22, 15));
    EXPECT_TRUE(box->isChecked());
    const QImage on = grab(box);
    EXPECT_TRUE(near(pixel(on, 4, 8), rgb(scope->palette().accentFill), 2));
    // Counts dark pixels in a 20 × 20 area around the box. The wide tolerance of 30 takes in
    // softened edges, and more than 5 hits are asked for so that a stray pixel does not pass as a
    // check mark.
    int dark = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 0; x < 20; ++x)
            dark += near(pixel(on, x, y), VKStyle::onProminent(), 30) ? 1 : 0;
    EXPECT_GT(dark, 5) << "the check mark is drawn";
}

TEST_F(UITest, CardHeaderNeedsATitleAndItsNoteIsCutAtTheEnd)
{
    auto* content = new QWidget;
    content->setFixedHeight(20);
    // A note without a title: the header stays hidden, and the content starts right at the
    // 12-pixel padding.
    auto* card = new VKCard(std::nullopt, QStringLiteral("A note"), content);
    place(card, { 300, 100 });
    EXPECT_FALSE(card->header()->isVisible());
    EXPECT_EQ(content->y(), 12);

    card->setTitle(QStringLiteral("Cameras"));
    card->setNote(QStringLiteral("One file each, starting with the screen, and a great deal more text than fits"));
    // The header has just appeared, so the card is laid out again before positions and the
    // shortened note are read.
    layout(card);
    EXPECT_TRUE(card->header()->isVisible());
    EXPECT_GT(content->y(), 12 + 10);
    EXPECT_TRUE(card->noteLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(card->titleLabel()->color(), grayOf(VKGray::secondaryText, QXThemeMode::dark));
    EXPECT_EQ(card->noteLabel()->color(), grayOf(VKGray::tertiaryText, QXThemeMode::dark));

    const QImage image = grab(card);
    // (150, 0) lies on the top border, and (5, 95) is in the fill near the lower left, away from
    // header and content.
    EXPECT_TRUE(near(pixel(image, 150, 0), grayOf(VKGray::cardStroke, QXThemeMode::dark), 2));
    EXPECT_TRUE(near(pixel(image, 5, 95), grayOf(VKGray::cardFill, QXThemeMode::dark), 2));
}
