/*
 * Checks the hue wheel from its bitmap up to the button that opens it. The ring image is tested
 * first, with its smoothed edges, its cache and the scales that yield no image. Next comes the
 * drag logic, which picks a zone from the starting point, changes the store while moving and saves
 * when the drag ends. The ring widget is then driven with mouse events that pass through this
 * logic, including drags that are cut short. Finally the wheel with its theme switch and the
 * button are tested against the same kind of store.
 */
#include "design/QXBoolBinding.h"
#include "design/QXHueButton.h"
#include "design/QXHueDrag.h"
#include "design/QXHueIcon.h"
#include "design/QXHueRing.h"
#include "design/QXHueStore.h"
#include "design/QXHueWheel.h"
#include "design/QXPaletteScope.h"
#include "design/QXSegmented.h"

#include "WidgetPixels.h"
#include "platform/settings/MemoryDefaults.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace design_testing;

// Reads the four stored bytes as they are. QImage::pixelColor() would undo the premultiplication
// and hide what the bitmap really holds. The image must have 4 bytes per pixel in RGBA order, and
// the position must lie inside it, as neither is checked.
QColor pixelRGBA(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + size_t(x) * 4;
    return QColor(p[0], p[1], p[2], p[3]);
}

TEST(HueRingImage, SamplePixelsAtScaleOne)
{
    const auto image = QXHueRing::ringImage(1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(236, 236));
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    // The image centre is (118, 118), so this pixel lies about 97 from it, in the middle of the
    // ring at the top, where the hue is 0.
    EXPECT_TRUE(near(pixelRGBA(*image, 118, 21), QColor(235, 165, 164, 255)));
    // Coverage one half: alpha 127.5 rounds away from zero.
    EXPECT_TRUE(near(pixelRGBA(*image, 118, 34), QColor(118, 83, 82, 128)));
    // One row further in, the coverage has dropped from one half to nothing. At half coverage the
    // colour is halved along with the alpha: 235 became 118 and 165 became 83.
    EXPECT_TRUE(near(pixelRGBA(*image, 118, 35), QColor(0, 0, 0, 0)));
    EXPECT_TRUE(near(pixelRGBA(*image, 118, 118), QColor(0, 0, 0, 0)));
    EXPECT_TRUE(near(pixelRGBA(*image, 0, 0), QColor(0, 0, 0, 0)));
}

TEST(HueRingImage, EdgesAtScaleTwo)
{
    const auto image = QXHueRing::ringImage(2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(472, 472));
    int opaque = 0;
    for (int y = 0; y < 472; ++y) {
        for (int x = 0; x < 472; ++x) {
            // Adding 0.5 measures from the middle of the pixel; 236 is the centre at this scale.
            const double d = std::hypot(x + 0.5 - 236, y + 0.5 - 236);
            const QColor c = pixelRGBA(*image, x, y);
            // Halved, these limits are 83.25 and 110.75 at scale one. Beyond them all four bytes
            // must be zero, since a premultiplied pixel without alpha may carry no colour. The
            // ASSERT stops at the first bad pixel and so avoids thousands of failures.
            if (d < 166.5 || d > 221.5) {
                ASSERT_EQ(c.alpha() + c.red() + c.green() + c.blue(), 0) << x << "," << y;
            }
            opaque += c.alpha() == 255;
        }
    }
    // Without this an entirely empty image would pass the loop.
    EXPECT_GT(opaque, 0);
    // Hue grows clockwise from red at the top: the right is yellow-green, the bottom cyan.
    const QColor right = pixelRGBA(*image, 236 + 194, 236);
    const QColor bottom = pixelRGBA(*image, 236, 236 + 194);
    // The samples lie 194 pixels from the centre, which is 97 at scale one and so the middle of
    // the ring.
    EXPECT_GT(right.green(), right.blue());
    EXPECT_GT(bottom.blue(), bottom.red());
}

TEST(HueRingImage, DrawnOneImagePixelPerDevicePixelAtScaleTwo)
{
    // 472 device pixels at a ratio of 2 make a canvas of 236 logical units, the size the disc is
    // drawn at.
    QImage canvas(472, 472, QImage::Format_RGBA8888_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which finishes the drawing before the canvas is
        // read.
        QPainter painter(&canvas);
        qxPaintHueDisc(painter, 1, 0.5, 1, 2, 6, 5);
    }
    const auto ring = QXHueRing::ringImage(2);
    ASSERT_TRUE(ring);
    // On the ring, away from the knob at the bottom, the canvas shows the bitmap's pixels unchanged.
    for (const QPoint p : { QPoint(236, 20), QPoint(236, 69), QPoint(20, 236), QPoint(400, 100) })
        EXPECT_TRUE(near(pixelRGBA(canvas, p.x(), p.y()), pixelRGBA(*ring, p.x(), p.y()))) << p.x() << "," << p.y();
    // 120 device pixels below the centre are 60 logical units, inside the disc that shows the
    // chosen hue of 0.5.
    EXPECT_TRUE(near(pixelRGBA(canvas, 236, 236 + 120), QColor(108, 232, 232, 255)));
}

TEST(HueRingImage, CacheKeyIsTheScaleInHundredths)
{
    // 3.004 and 2.996 both round to key 300, and whichever is asked for first decides the bitmap:
    // 236 * 3.004 gives 709, while 236 * 2.996 would give 707. The cache outlives the call, so no
    // earlier test in the process may use a scale with this key.
    const auto first = QXHueRing::ringImage(3.004);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 709);
    const auto same = QXHueRing::ringImage(2.996);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width(), 709); // reused, not the 707 of its own scale
    // QImage::cacheKey() is equal for copies that share their data, so this proves reuse and not
    // just equal size.
    EXPECT_EQ(same->cacheKey(), first->cacheKey());
    const auto next = QXHueRing::ringImage(3.005);
    ASSERT_TRUE(next);
    EXPECT_NE(next->cacheKey(), first->cacheKey());
}

TEST(HueRingImage, ScalesWithoutAnImage)
{
    // 0.002 is positive, but 236 * 0.002 = 0.47 rounds to no pixels at all. It has to be tried
    // before 0.004, which gives 0.94 and so one pixel, because both share a key.
    for (double scale : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, 0.002 })
        EXPECT_FALSE(QXHueRing::ringImage(scale)) << scale;
    // 0.002 shares key 0 with 0.004 but cached nothing.
    const auto tiny = QXHueRing::ringImage(0.004);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->size(), QSize(1, 1));
}

// The members are declared in the order they depend on each other: the store uses the defaults and
// the drag uses the store. They are destroyed in reverse.
struct DragFixture : testing::Test {
    MemoryDefaults defaults;
    QXHueStore store { QStringLiteral("Velkor_"), defaults };
    QXHueDrag drag { store };

    // A click is a drag that ends where it began; end() is what saves it.
    void click(QPointF at)
    {
        drag.change(at, at);
        drag.end();
    }
};

TEST_F(DragFixture, ZoneIsChosenByTheDistanceOfTheStart)
{
    struct Case {
        double distance;
        std::optional<QXHueDrag::Zone> zone;
        int writes;
    };
    // Both limits belong to the inner side: 80 is still the centre and 114 still the ring. Saving
    // writes hue and saturation, hence 2 writes, while a press outside saves nothing.
    const Case cases[] = {
        { 0, QXHueDrag::Zone::center, 2 },
        { 80, QXHueDrag::Zone::center, 2 },
        { 80.5, QXHueDrag::Zone::ring, 2 },
        { 114, QXHueDrag::Zone::ring, 2 },
        { 114.5, QXHueDrag::Zone::none, 0 },
        { 200, QXHueDrag::Zone::none, 0 },
    };
    for (const Case& c : cases) {
        // A store of its own for each row keeps the write count separate.
        MemoryDefaults fresh;
        QXHueStore s(QStringLiteral("Velkor_"), fresh);
        QXHueDrag d(s);
        // The start lies straight above the centre at the given distance.
        const QPointF start(118, 118 - c.distance);
        d.change(start, start);
        EXPECT_EQ(d.zone(), c.zone) << c.distance;
        d.end();
        // After the end there is no zone at all, which differs from Zone::none, a running drag
        // that began outside the ring.
        EXPECT_EQ(d.zone(), std::nullopt);
        EXPECT_EQ(fresh.writeCount(), c.writes) << c.distance;
    }
}

TEST_F(DragFixture, ClicksOnTheRingSetTheHueClockwiseFromTheTopAndSave)
{
    struct Case {
        QPointF at;
        double hue;
    };
    // Four points at distance 97, a quarter turn apart. (215, 118) is directly to the right, one
    // quarter clockwise from the top, so the hue is 0.25.
    const Case cases[] = { { { 118, 21 }, 0 }, { { 215, 118 }, 0.25 }, { { 118, 215 }, 0.5 }, { { 21, 118 }, 0.75 } };
    for (const Case& c : cases) {
        click(c.at);
        EXPECT_NEAR(store.hue(), c.hue, 1e-12);
        // A missing key becomes -1 and fails the comparison.
        EXPECT_NEAR(defaults.number(QStringLiteral("Velkor_hue")).value_or(-1), c.hue, 1e-12);
        EXPECT_EQ(defaults.number(QStringLiteral("Velkor_sat")), 1.0);
    }
}

TEST_F(DragFixture, ClickInTheCentrePublishesNothingButSaves)
{
    QSignalSpy will(&store, &QXHueStore::willChange);
    // Without vertical motion the values stay exactly as they were, so nothing is announced, yet
    // the end of the drag still writes both.
    click({ 118, 118 });
    EXPECT_EQ(will.count(), 0);
    EXPECT_EQ(defaults.number(QStringLiteral("Velkor_hue")), 1.0 / 30);
    EXPECT_EQ(defaults.number(QStringLiteral("Velkor_sat")), 1.0);
}

TEST_F(DragFixture, CentreDragMovesSaturationWithVerticalMotion)
{
    const QPointF start(118, 118);
    drag.change(start, start);
    // One unit upwards adds 0.01, so ten small steps take the saturation from 1 to 1.1. The start
    // is passed along with every change and stays the same throughout the drag.
    for (int step = 1; step <= 10; ++step)
        drag.change(start, { 118, 118.0 - step });
    EXPECT_NEAR(store.sat(), 1.1, 1e-9);
    drag.change(start, { 150, 138 }); // 30 down, sideways does not count
    EXPECT_NEAR(store.sat(), 0.8, 1e-9);
    EXPECT_EQ(store.hue(), 1.0 / 30);
    // Nothing is written while the drag is still running.
    EXPECT_EQ(defaults.writeCount(), 0);
    drag.end();

    // Starting from 1.95, ten units up would give 2.05 and are held at 2. The long way down is
    // held at 0 in the same manner.
    store.set(store.hue(), 1.95);
    drag.change(start, start);
    drag.change(start, { 118, 108 });
    EXPECT_EQ(store.sat(), 2);
    drag.change(start, { 118, 500 });
    EXPECT_EQ(store.sat(), 0);
    drag.end();
    EXPECT_EQ(defaults.number(QStringLiteral("Velkor_sat")), 0.0);
}

TEST_F(DragFixture, RingDragThroughTheCentreOnlyChangesTheHue)
{
    const QPointF start(118, 21);
    drag.change(start, start);
    QSignalSpy sat(&store, &QXHueStore::satChanged);
    // The path runs down through the centre area, but the zone was fixed by the start on the ring.
    // The last point is (119, 211), just right of the bottom, which gives about 0.498.
    for (double y = 21; y <= 215; y += 10)
        drag.change(start, { 119, y });
    EXPECT_EQ(sat.count(), 0);
    EXPECT_NEAR(store.hue(), 0.5, 0.01);
    drag.end();
}

// Mouse events with fractional positions, which QTest cannot send.
void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // Qt reports no changed button for a move; the buttons being held are passed separately.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

struct RingFixture : testing::Test {
    MemoryDefaults defaults;
    QXHueStore store { QStringLiteral("Velkor_"), defaults };
    QXHueRing ring { store };
};

TEST_F(RingFixture, MouseDragSetsTheHueAndSavesOnRelease)
{
    // 37.5 is 80.5 above the centre, just outside the centre zone. A whole pixel position could
    // not test the limit this closely.
    send(ring, QEvent::MouseButtonPress, { 118, 37.5 }, Qt::LeftButton);
    EXPECT_NEAR(store.hue(), 0, 1e-12);
    send(ring, QEvent::MouseMove, { 300, 118 }, Qt::LeftButton); // outside the widget still counts
    EXPECT_NEAR(store.hue(), 0.25, 1e-12);
    EXPECT_EQ(defaults.writeCount(), 0);
    send(ring, QEvent::MouseButtonRelease, { 300, 118 }, Qt::NoButton);
    // Hue and saturation are written once, on release, and not during the move.
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_FALSE(ring.drag().isActive());
}

TEST_F(RingFixture, CancelledDragsEndAndTheNextPressStartsAfresh)
{
    // A drag on the ring whose release never comes...
    send(ring, QEvent::MouseButtonPress, { 118, 21 }, Qt::LeftButton);
    // ...is ended by the next press, which chooses its own zone.
    send(ring, QEvent::MouseButtonPress, { 118, 118 }, Qt::LeftButton);
    // These two writes come from the first drag, which the second press had to finish before
    // starting its own.
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_EQ(ring.drag().zone(), QXHueDrag::Zone::center);
    send(ring, QEvent::MouseMove, { 118, 108 }, Qt::LeftButton);
    EXPECT_NEAR(store.sat(), 1.1, 1e-9);

    // Losing the mouse grab counts as the end of the drag and saves it, which adds two more
    // writes.
    QEvent ungrab(QEvent::UngrabMouse);
    QCoreApplication::sendEvent(&ring, &ungrab);
    EXPECT_FALSE(ring.drag().isActive());
    EXPECT_EQ(defaults.writeCount(), 4);
    EXPECT_NEAR(defaults.number(QStringLiteral("Velkor_sat")).value_or(0), 1.1, 1e-9);

    // The ring has to be visible first, otherwise hide() would change nothing. Hiding it in the
    // middle of a drag also ends and saves the drag.
    ring.show();
    send(ring, QEvent::MouseButtonPress, { 215, 118 }, Qt::LeftButton);
    ring.hide();
    EXPECT_FALSE(ring.drag().isActive());
    EXPECT_NEAR(defaults.number(QStringLiteral("Velkor_hue")).value_or(0), 0.25, 1e-12);

    // A move without a press starts nothing.
    send(ring, QEvent::MouseMove, { 118, 21 }, Qt::LeftButton);
    EXPECT_FALSE(ring.drag().isActive());
}

TEST_F(RingFixture, PaintsTheAccentDiscTheKnobAndTheRing)
{
    const QColor background(40, 40, 40);
    QImage image = render(ring, background);
    ASSERT_EQ(image.size(), QSize(236, 236));
    // A point of the disc clear of the label and the chevrons.
    EXPECT_TRUE(near(image.pixelColor(118, 163), QColor(232, 133, 108)));
    // Angle 0 of cos and sin points right while hue 0 is at the top, so a quarter turn is taken
    // off. With y growing downwards the angle runs clockwise. The default hue 1/30 is 12 degrees
    // past the top, which puts the knob near (138, 23).
    const double a = store.hue() * 2 * std::numbers::pi - std::numbers::pi / 2;
    EXPECT_TRUE(near(image.pixelColor(int(118 + 97 * std::cos(a)), int(118 + 97 * std::sin(a))), Qt::white));
    EXPECT_TRUE(near(image.pixelColor(5, 5), background));
    // The ring at the bottom is a light cyan, at the left a light violet.
    const QColor bottom = image.pixelColor(118, 214);
    EXPECT_GT(bottom.blue(), bottom.red() + 40);
    // The label is drawn in translucent black on the disc.
    bool dark = false;
    // The disc has a red value of 232, so a value below 120 on this row can only come from the
    // label. Scanning the row avoids depending on the exact shape of the letters.
    for (int x = 70; x < 166 && !dark; ++x)
        dark = image.pixelColor(x, 119).red() < 120;
    EXPECT_TRUE(dark);

    store.set(0.5, 1);
    // The image is a snapshot, so the ring is rendered again after the store changed. At hue 0.5
    // the knob is at the bottom, 97 below the centre.
    image = render(ring, background);
    EXPECT_TRUE(near(image.pixelColor(118, 163), QColor(108, 232, 232)));
    EXPECT_TRUE(near(image.pixelColor(118, 118 + 97), Qt::white));
}

TEST(HueWheel, ThemeSwitchShowsTheThemeInEffectAndStoresTheChoice)
{
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    QWidget root;
    auto* scope = new QXPaletteScope(&root, QXPalette(QXThemeMode::light, store.hue(), store.sat()));
    auto* wheel = new QXHueWheel(store, true, &root);
    wheel->layout()->activate();
    // The ring, a gap of 12 and the switch of 44 are stacked, so the switch starts at 236 + 12 =
    // 248.
    EXPECT_EQ(wheel->size(), QSize(236, 236 + 12 + 44));
    auto* themes = wheel->themeSwitch();
    ASSERT_TRUE(themes);
    // Nothing is stored yet, so the selection comes from the palette of the scope.
    EXPECT_EQ(themes->selection(), QXThemeMode::light);
    EXPECT_EQ(themes->segmentRect(0), QRectF(0, 0, 118, 44));
    EXPECT_EQ(themes->segmentRect(1), QRectF(118, 0, 118, 44));
    EXPECT_EQ(themes->geometry().top(), 248);

    // LIGHT while light is in effect still writes the key.
    QTest::mouseClick(themes, Qt::LeftButton, {}, QPoint(177, 22));
    EXPECT_EQ(defaults.value(QStringLiteral("Velkor_theme")), QJsonValue(QStringLiteral("light")));
    EXPECT_EQ(store.storedTheme(), QXThemeMode::light);

    // 59 is the middle of the first segment, dark, as 177 was the middle of the second, light.
    QTest::mouseClick(themes, Qt::LeftButton, {}, QPoint(59, 22));
    EXPECT_EQ(store.storedTheme(), QXThemeMode::dark);
    // Storing the choice does not change the scope by itself, so the new palette is handed over
    // here. The stored dark theme wins over the light scheme passed in, and the switch then
    // follows the palette.
    scope->setPalette(store.palette(QXColorScheme::light));
    EXPECT_EQ(themes->selection(), QXThemeMode::dark);
}

TEST(HueWheel, WithoutTheThemeSwitchOnlyTheRing)
{
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    QXHueWheel wheel(store, false);
    wheel.layout()->activate();
    // Without the switch there is no gap either: the wheel is exactly the size of the ring.
    EXPECT_EQ(wheel.themeSwitch(), nullptr);
    EXPECT_EQ(wheel.size(), QSize(236, 236));
}

TEST(HueButton, TogglesTheBindingAndShowsTheSoftAccentWhileOpen)
{
    MemoryDefaults defaults;
    QXHueStore store(QStringLiteral("Velkor_"), defaults);
    // The open state lives outside the button, which only refers to it, so it is declared first
    // and outlives the button.
    QXBoolBinding isOpen;
    QXHueButton button(store, isOpen);
    EXPECT_EQ(button.size(), QSize(48, 48));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    // The icon covers the middle of the button, so it has to let the mouse through for the click
    // at (24, 24) to reach the button.
    EXPECT_TRUE(button.icon()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The icon is centred: (48 - 32) / 2 = 8.
    EXPECT_EQ(button.icon()->geometry(), QRect(8, 8, 32, 32));

    const QColor background(15, 15, 15);
    const QPoint corner(4, 24); // inside the highlight, outside the icon
    EXPECT_TRUE(near(render(button, background).pixelColor(corner), background));

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(24, 24)); // on the icon
    EXPECT_TRUE(isOpen.value());
    // No scope surrounds the button, so its colours come from the default palette.
    const QXColor soft = QXPaletteKey::defaultValue().accentSoft;
    EXPECT_TRUE(near(render(button, background).pixelColor(corner), over(soft, background), 1));

    // The icon follows the store.
    store.set(0.5, 0.5);
    EXPECT_EQ(button.icon()->hue(), 0.5);
    EXPECT_EQ(button.icon()->sat(), 0.5);
    const QImage icon = render(*button.icon(), background);
    // The icon's disc is the accent role of the dark theme at the store's hue and saturation,
    // sampled at the middle of the 32 wide icon.
    const QXColor disc = QXHueRoles::color(QXThemeMode::dark, QXHueRole::acc, 0.5, 0.5);
    EXPECT_TRUE(near(icon.pixelColor(16, 16), rgb(disc)));

    // The binding is changed from outside here, as when a popover closes itself, and the highlight
    // must go away without a click.
    isOpen.setValue(false);
    EXPECT_TRUE(near(render(button, background).pixelColor(corner), background));
}

}
