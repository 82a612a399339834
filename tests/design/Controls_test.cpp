/*
 * Checks the look, size and input handling of the small design controls by building them in memory
 * and comparing geometry or rendered pixels. The flow layout is covered first through its free
 * functions and then through a row with real child widgets. The pixel checks render a control on a
 * plain background and compare single points with colours from the default palette. Mouse and
 * hover input is sent straight to the widgets, so nothing has to be shown. The last test follows
 * palette lookup through nested scopes and counts the change events that reach a descendant.
 */
#include "design/QXButton.h"
#include "design/QXEyebrow.h"
#include "design/QXFlowLayout.h"
#include "design/QXGroup.h"
#include "design/QXIconButton.h"
#include "design/QXPaletteScope.h"
#include "design/QXPopoverCard.h"
#include "design/QXRow.h"
#include "design/QXSegmented.h"
#include "design/QXWordmark.h"

#include "WidgetPixels.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace design_testing;

// Widgets outside every QXPaletteScope resolve to this same object, so expected colours are read
// from it and not written out again.
const QXPalette& dark()
{
    return QXPaletteKey::defaultValue();
}

// Reduces each line to its item count, so an expected layout can be written as { 2, 1 }. Which
// items landed on a line is not compared.
std::vector<int> lineSizes(const std::vector<QXFlowLine>& lines)
{
    std::vector<int> out;
    for (const QXFlowLine& line : lines)
        out.push_back(int(line.items.size()));
    return out;
}

TEST(FlowLayout, Lines)
{
    // An unlimited width means nothing wraps: three boxes give 50 + 12 + 50 + 12 + 50 = 174.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<QSizeF> three(3, QSizeF(50, 20));
    struct Case {
        std::vector<QSizeF> sizes;
        double width;
        std::vector<int> lines;
        QSizeF size;
    };
    const Case cases[] = {
        { three, 112, { 2, 1 }, { 112, 48 } }, // 50 + 12 + 50 = 112 stays on the line
        { three, 111.9, { 1, 1, 1 }, { 50, 76 } },
        { three, inf, { 3 }, { 174, 20 } },
        { {}, 100, {}, { 0, 0 } },
        { { { 30, 10 }, { 200, 30 }, { 30, 10 } }, 100, { 1, 1, 1 }, { 200, 66 } }, // too wide: a line of its own
        { { { 40, 10 }, { 40, 30 } }, 100, { 2 }, { 92, 30 } },
    };
    for (const Case& c : cases) {
        // 12 is the gap between items and 8 the gap between lines. In the row with the 200 wide
        // item the heights add up to 10 + 8 + 30 + 8 + 10 = 66, and the reported width is 200
        // although only 100 was offered.
        const auto lines = qxFlowLines(c.sizes, c.width, 12);
        EXPECT_EQ(lineSizes(lines), c.lines) << c.width;
        EXPECT_EQ(qxFlowSize(lines, 8), c.size) << c.width;
    }
}

// The box has no parent, so the caller has to hand it to something that takes ownership.
QWidget* fixedBox(int w, int h)
{
    auto* box = new QWidget;
    box->setFixedSize(w, h);
    return box;
}

TEST(FlowLayout, PlacesLinesLeftAlignedAndCentresItemsVertically)
{
    QXRow row;
    QWidget* a = fixedBox(50, 10);
    QWidget* b = fixedBox(50, 30);
    QWidget* c = fixedBox(50, 20);
    QWidget* hidden = fixedBox(500, 500);
    // The hidden box sits between b and c, so any space or doubled gap left for it would shift c.
    for (QWidget* w : { a, b, hidden, c })
        row.addWidget(w);
    // Without this the 500 by 500 box would take part in the size hint and in the line breaks
    // below.
    hidden->hide();
    QXFlowLayout* flow = row.flowLayout();
    EXPECT_EQ(flow->hSpacing(), 12);
    EXPECT_EQ(flow->vSpacing(), 8);
    // The preferred size is one unwrapped line: three widths and two gaps make 174, and the
    // tallest box gives 30.
    EXPECT_EQ(flow->sizeHint(), QSize(174, 30));
    EXPECT_EQ(flow->heightForWidth(112), 30 + 8 + 20);
    // The minimum width is that of the widest visible item, since every line can shrink to one
    // box.
    EXPECT_EQ(flow->minimumSize().width(), 50);

    // 120 holds a and b (112) but not c (174). The first line is 30 high, so a, 10 high, starts at
    // (30 - 10) / 2 = 10, and c starts at 30 + 8 = 38.
    flow->setGeometry(QRect(0, 0, 120, 100));
    EXPECT_EQ(a->geometry(), QRect(0, 10, 50, 10));
    EXPECT_EQ(b->geometry(), QRect(62, 0, 50, 30));
    EXPECT_EQ(c->geometry(), QRect(0, 38, 50, 20));

    QXRow empty;
    EXPECT_EQ(empty.flowLayout()->sizeHint(), QSize(0, 0));
}

TEST(Controls, ButtonHeights)
{
    // The third argument fixes the height: with 30 the hint, minimum and maximum agree. With no
    // value the button keeps a height of at least 44 but may grow.
    QXButton fixed(QStringLiteral("SAVE"), std::nullopt, 30.0, {});
    EXPECT_EQ(fixed.sizeHint().height(), 30);
    EXPECT_EQ(fixed.minimumHeight(), 30);
    EXPECT_EQ(fixed.maximumHeight(), 30);
    QXButton free(QStringLiteral("SAVE"), std::nullopt, std::nullopt, {});
    EXPECT_GE(free.sizeHint().height(), 44);
    EXPECT_GE(free.minimumHeight(), 44);
    EXPECT_EQ(free.sizeHint().width(), fixed.sizeHint().width());
    EXPECT_EQ(free.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(free.isCheckable());
}

TEST(Controls, ButtonStates)
{
    int clicks = 0;
    const QColor background(15, 15, 15);
    QXButton absent(QStringLiteral("SAVE"), std::nullopt, std::nullopt, [&] { ++clicks; });
    QXButton unpressed(QStringLiteral("SAVE"), false, std::nullopt, {});
    // Rendered before any hover or click, so this image is the resting state. A button without a
    // pressed state must look exactly like one whose state is false.
    const QImage idle = render(absent, background);
    EXPECT_EQ(idle, render(unpressed, background));

    const int x = idle.width() / 2;
    const int barRow = idle.height() - 2; // the bottom row is the border
    EXPECT_TRUE(near(idle.pixelColor(x, barRow), background));
    EXPECT_TRUE(near(idle.pixelColor(x, idle.height() - 1), rgb(dark().line)));
    EXPECT_TRUE(near(idle.pixelColor(0, idle.height() / 2), rgb(dark().line)));

    QXButton pressed(QStringLiteral("SAVE"), true, std::nullopt, {});
    const QImage down = render(pressed, background);
    EXPECT_TRUE(near(down.pixelColor(x, barRow), rgb(dark().accent)));
    // Two rows higher the bar has ended and the soft fill over the background shows. The point (3,
    // 3) checks that the fill also reaches the corner region.
    EXPECT_TRUE(near(down.pixelColor(x, barRow - 2), over(dark().accentSoft, background), 1));
    EXPECT_TRUE(near(down.pixelColor(3, 3), over(dark().accentSoft, background), 1));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is delivered directly, so hovering does not depend on where the real pointer is.
    QCoreApplication::sendEvent(&absent, &enter);
    EXPECT_TRUE(absent.isHovered());
    const QImage hovered = render(absent, background);
    // Hover shares the soft fill with the pressed state but has no bar: the row that was accent
    // coloured above now shows the fill.
    EXPECT_TRUE(near(hovered.pixelColor(x, barRow), over(dark().accentSoft, background), 1));

    QTest::mouseClick(&absent, Qt::LeftButton, {}, QPoint(x, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(Controls, SegmentedDividersWidthsAndSelection)
{
    std::vector<int> selected;
    using Item = QXSegmented<int>::Item;
    QXSegmented<int> control({ Item { 1, QStringLiteral("ONE") }, Item { 2, QStringLiteral("TWO") }, Item { 3, QStringLiteral("A LONGER ONE") } },
                             2, 118.0, [&](const int& id) { selected.push_back(id); });
    // Three segments of 118 make 354. The dividers lie inside the segments and add no width.
    EXPECT_EQ(control.sizeHint(), QSize(354, 44));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control.segmentRect(i).width(), 118) << i;
    EXPECT_TRUE(control.segment(0).showDivider);
    EXPECT_TRUE(control.segment(1).showDivider);
    EXPECT_FALSE(control.segment(2).showDivider);

    const QColor background(15, 15, 15);
    const QImage image = render(control, background);
    const QColor line = rgb(dark().line);
    std::vector<int> lineColumns;
    // The outermost columns are left out, so the list holds only lines inside the control.
    for (int x = 1; x < image.width() - 1; ++x) {
        if (near(image.pixelColor(x, 6), line))
            lineColumns.push_back(x);
    }
    // A divider takes the last column of its own segment: 118 - 1 = 117 and 2 * 118 - 1 = 235. The
    // third segment has none. The bar is then sampled at the segment centres 59, 177 and 295, two
    // rows above the bottom edge.
    EXPECT_EQ(lineColumns, (std::vector<int> { 117, 235 }));
    // Only the selected segment carries the accent bar.
    EXPECT_TRUE(near(image.pixelColor(59, 42), background));
    EXPECT_TRUE(near(image.pixelColor(177, 42), rgb(dark().accent)));
    EXPECT_TRUE(near(image.pixelColor(295, 42), background));

    // No item has the id 7. Such a selection is accepted and simply leaves every segment without a
    // bar.
    control.setSelection(7);
    const QImage none = render(control, background);
    for (int x : { 59, 177, 295 })
        EXPECT_TRUE(near(none.pixelColor(x, 42), background)) << x;

    // x = 300 lies in the third segment (236 to 353) and x = 10 in the first. The callback
    // receives the item's id, not its index, and a second click on the same segment is reported
    // again.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(selected, (std::vector<int> { 3, 3, 1 }));
    EXPECT_EQ(control.focusPolicy(), Qt::NoFocus);
}

TEST(Controls, SegmentsWithoutAWidthFitTheirTitles)
{
    using Item = QXSegmented<QString>::Item;
    QXSegmented<QString> control({ Item { QStringLiteral("a"), QStringLiteral("A") }, Item { QStringLiteral("b"), QStringLiteral("A LONG TITLE") } },
                                 QStringLiteral("a"), std::nullopt, {});
    EXPECT_GT(control.segmentRect(1).width(), control.segmentRect(0).width());
    EXPECT_GE(control.segmentRect(0).width(), 26);
    EXPECT_EQ(control.sizeHint().height(), 44);

    // Hovering a segment lights its title and fill.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 20), QPointF(5, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Qt delivers moves without a button only to widgets that track the mouse; sending the event
    // directly does not depend on that. x = 5 lies in segment 0, and -1 stands for no hovered
    // segment.
    QCoreApplication::sendEvent(&control, &move);
    EXPECT_EQ(control.hoveredSegment(), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&control, &leave);
    EXPECT_EQ(control.hoveredSegment(), -1);
}

TEST(Controls, IconButtonStates)
{
    std::vector<QColor> glyphColours;
    std::vector<QRectF> glyphFrames;
    // Draws nothing and records what the button passes in. It refers to the two vectors above,
    // which are declared before the buttons and so outlive them.
    auto glyph = [&](QPainter&, const QRectF& frame, const QColor& colour) {
        glyphColours.push_back(colour);
        glyphFrames.push_back(frame);
    };
    const QColor background(15, 15, 15);
    QXIconButton idle(false, false, {}, glyph);
    QXIconButton expanded(false, true, {}, glyph);
    QXIconButton pressed(true, false, {}, glyph);
    EXPECT_EQ(idle.size(), QSize(48, 48));

    // Each render adds one entry to the recorded lists, so the order of these three lines fixes
    // the indices used below: idle, expanded, pressed.
    EXPECT_TRUE(near(render(idle, background).pixelColor(5, 24), background));
    EXPECT_TRUE(near(render(expanded, background).pixelColor(5, 24), over(dark().accentSoft, background), 1));
    EXPECT_TRUE(near(render(pressed, background).pixelColor(5, 24), over(dark().accentSoft, background), 1));
    // An ASSERT, because the indexing that follows would run past the end if a glyph had not been
    // drawn.
    ASSERT_EQ(glyphColours.size(), 3u);
    EXPECT_EQ(glyphColours[0], rgb(dark().ink));
    EXPECT_EQ(glyphColours[1], rgb(dark().ink));
    // Expanded and pressed share the soft fill, but only pressed changes the glyph to the accent
    // colour.
    EXPECT_EQ(glyphColours[2], rgb(dark().accent));
    // The 26 wide glyph is centred in the 48 wide button: (48 - 26) / 2 = 11.
    EXPECT_EQ(glyphFrames[0], QRectF(11, 11, 26, 26));
}

TEST(Controls, EyebrowAndWordmarkTexts)
{
    QXEyebrow eyebrow(QStringLiteral("Mixed"));
    EXPECT_EQ(eyebrow.displayText(), QStringLiteral("MIXED"));
    // A minimum width of zero lets a layout squeeze the eyebrow below its text width, whereas the
    // wordmark's minimum equals its full size.
    EXPECT_EQ(eyebrow.minimumSizeHint().width(), 0);

    // The wordmark is drawn in the accent colour of the palette in effect.
    QWidget root;
    // The scope is a child of root, which deletes it, so the pointer need not be kept.
    new QXPaletteScope(&root, QXPalette(QXThemeMode::dark, 0.5, 2));
    auto* mark = new QXWordmark(QStringLiteral("ORVANE"), &root);
    EXPECT_EQ(mark->minimumSizeHint(), mark->sizeHint());
    const QImage image = render(*mark, Qt::black);
    bool accentSeen = false;
    // Looks for one exact match, because the smoothed edges of letters blend with the black
    // background. The scan stops at the first hit.
    for (int y = 0; y < image.height() && !accentSeen; ++y) {
        for (int x = 0; x < image.width() && !accentSeen; ++x)
            accentSeen = image.pixelColor(x, y) == QColor(0, 232, 232);
    }
    EXPECT_TRUE(accentSeen);
}

TEST(Controls, GroupStacksTheEyebrowAboveItsContent)
{
    QXGroup group(QStringLiteral("Camera"), fixedBox(120, 40));
    // The group is never shown, so activate() forces the layout to run at once. The second call
    // places the children for the size set in between.
    group.layout()->activate();
    group.resize(group.sizeHint());
    group.layout()->activate();
    EXPECT_EQ(group.eyebrow()->displayText(), QStringLiteral("CAMERA"));
    // QRect::bottom() is the last row inside the rectangle, so + 1 leads to the first row below it
    // and 8 is the gap.
    EXPECT_EQ(group.content()->geometry().top(), group.eyebrow()->geometry().bottom() + 1 + 8);
    EXPECT_EQ(group.content()->geometry().left(), 0);
}

TEST(Controls, PopoverCardFrameAndShadow)
{
    QXPopoverCard card(QXPopoverCard::compactPadding, fixedBox(100, 50));
    card.layout()->activate();
    const QMargins room = QXPopoverCard::shadowMargins();
    // Compact padding is 12 on every side, giving 124 by 74 for the card. The widget itself is
    // larger by the shadow margins, so positions inside it are measured from cardRect().
    EXPECT_EQ(card.size(), QSize(100 + 24, 50 + 24).grownBy(room));
    EXPECT_EQ(card.cardRect().size(), QSize(124, 74));
    EXPECT_EQ(card.content()->geometry(), QRect(card.cardRect().topLeft() + QPoint(12, 12), QSize(100, 50)));

    QXPopoverCard standard(QXPopoverCard::standardPadding, fixedBox(100, 50));
    standard.layout()->activate();
    // Standard padding is 16 at the sides and 14 above and below: 100 + 32 = 132 and 50 + 28 = 80.
    EXPECT_EQ(standard.content()->geometry().topLeft(), standard.cardRect().topLeft() + QPoint(16, 14));
    EXPECT_EQ(standard.cardRect().size(), QSize(132, 80));

    const QColor white(255, 255, 255);
    const QImage image = render(card, white);
    const QRect frame = card.cardRect();
    // Six pixels in from the left is still within the padding of 12, so the card's own fill is
    // seen and not the content.
    EXPECT_TRUE(near(image.pixelColor(frame.left() + 6, frame.center().y()), rgb(dark().rack)));
    EXPECT_TRUE(near(image.pixelColor(frame.left(), frame.center().y()), rgb(dark().line)));
    // The shadow falls below the card, darker close to it than above it.
    const QColor below = image.pixelColor(frame.center().x(), frame.bottom() + 6);
    const QColor above = image.pixelColor(frame.center().x(), frame.top() - 2);
    // The upper sample is closer to the card than the lower one and must still be lighter, which
    // holds only if the shadow is shifted downwards.
    EXPECT_LT(below.red(), 230);
    EXPECT_LT(below.red(), above.red());
    // By the outer corner of the margins the shadow has all but faded; a visible remainder here
    // would show as a hard edge.
    EXPECT_TRUE(near(image.pixelColor(0, 0), white, 3));
}

TEST(Controls, PaletteComesFromTheNearestScope)
{
    QWidget outer;
    QWidget* middle = new QWidget(&outer);
    QWidget* inner = new QWidget(middle);
    QWidget loose;
    // Compares addresses: without a scope the lookup returns the shared default itself, not an
    // equal copy.
    EXPECT_EQ(&qxPalette(&loose), &QXPaletteKey::defaultValue());

    auto* outerScope = new QXPaletteScope(&outer, QXPalette(QXThemeMode::light, 0.1, 1));
    EXPECT_EQ(qxPalette(inner).theme, QXThemeMode::light);
    // The inner widget now finds the scope on middle first, while outer keeps its own. The lookup
    // follows the parent chain at the time of the call.
    auto* innerScope = new QXPaletteScope(middle, QXPalette(QXThemeMode::dark, 0.2, 1));
    EXPECT_EQ(qxPalette(inner).hue, 0.2);
    EXPECT_EQ(qxPalette(&outer).hue, 0.1);

    // Adds one for each palette change event and returns false, so the event still reaches the
    // widget.
    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            changes += event->type() == QXPaletteChange;
            return false;
        }
    } counter;
    // Installed after both scopes exist, so that their creation is not counted.
    inner->installEventFilter(&counter);
    // The change is announced to inner although the nearer scope still decides its palette. A
    // nested scope does not hold back events from outside.
    outerScope->setPalette(QXPalette(QXThemeMode::dark, 0.3, 1));
    EXPECT_EQ(counter.changes, 1);
    innerScope->setPalette(QXPalette(QXThemeMode::dark, 0.4, 1));
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(qxPalette(inner).hue, 0.4);
    // A widget's own QPalette is untouched.
    EXPECT_EQ(inner->palette(), QWidget().palette());
}

}
