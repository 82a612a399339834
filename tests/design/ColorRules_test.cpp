/*
 * Pins the colour arithmetic to exact bytes: grey levels, hue-saturation-brightness conversion,
 * the factors for each role and theme, and the palettes built from them. The tests climb in that
 * order, so a wrong palette can be traced down to the step below it. Odd input such as NaN,
 * infinity or values out of range must still give a defined colour.
 */
#include "design/QXColorRules.h"
#include "design/QXPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using RGB = QXHSB::RGB8;

// Drops the opacity, so that a colour can be compared by its three bytes alone.
RGB rgb(const QXColor& c)
{
    return { c.r, c.g, c.b };
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ColorRules, ThemeAndRoleParseOnlyExactRawValues)
{
    EXPECT_EQ(qxThemeMode("dark"), QXThemeMode::dark);
    EXPECT_EQ(qxThemeMode("light"), QXThemeMode::light);
    // Neither case nor surrounding blanks are forgiven.
    for (const char* bad : { "Dark", "LIGHT", "auto", "", " dark" })
        EXPECT_EQ(qxThemeMode(bad), std::nullopt) << bad;
    for (QXHueRole role : { QXHueRole::acc, QXHueRole::text, QXHueRole::dim, QXHueRole::glow })
        EXPECT_EQ(qxHueRole(qxRawValue(role)), role);
    EXPECT_EQ(qxHueRole("Acc"), std::nullopt);
}

TEST(ColorRules, GreyLevels)
{
    struct Case {
        double lightness;
        int byte;
    };
    // The bytes agree with cubing the lightness and applying the sRGB curve: 0.5 cubed is 0.125,
    // which encodes to about 0.3886, and times 255 that is 99. Results below 0 or above 1 are
    // clamped, and NaN counts as 0.
    const Case cases[] = {
        { 0.17, 15 },
        { 0.21, 24 },
        { 0.20, 22 },
        { 0.30, 46 },
        { 0.26, 36 },
        { 0.90, 222 },
        { 0.62, 134 },
        { 0.45, 85 },
        { 0.95, 238 },
        { 0.985, 250 },
        { 0.975, 247 },
        { 0.86, 209 },
        { 0.88, 215 },
        { 0.22, 27 },
        { 0.48, 93 },
        { 0.68, 152 },
        { 0.1, 3 }, // on the linear segment
        { 0.5, 99 },
        { 1.2, 255 },
        { -0.5, 0 },
        { nan, 0 },
        { std::numeric_limits<double>::infinity(), 255 },
        { -std::numeric_limits<double>::infinity(), 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QXGray::byte(c.lightness), c.byte) << c.lightness;
        // The value is the rounded byte over 255, not the unrounded level, which is why an exact
        // comparison of doubles works.
        EXPECT_EQ(QXGray::value(c.lightness), c.byte / 255.0) << c.lightness;
    }
    EXPECT_EQ(QXGray::color(0.9, 0.4), (QXColor { 222, 222, 222, 0.4 }));
}

TEST(ColorRules, HsbConversion)
{
    struct Case {
        double h, s, v;
        RGB expected;
    };
    // Hue counts in turns and wraps: -0.25 becomes 0.75, halfway between blue and magenta, so red
    // is 127.5 and rounds to 128. A saturation of 2 pushes green and blue below 0, where they
    // clamp.
    const Case cases[] = {
        { 0, 1, 1, { 255, 0, 0 } },
        { 1.0 / 3, 1, 1, { 0, 255, 0 } },
        { 2.0 / 3, 1, 1, { 0, 0, 255 } },
        { 1.0, 1, 1, { 255, 0, 0 } },
        { -0.25, 1, 1, { 128, 0, 255 } },
        { 1.25, 1, 1, { 128, 255, 0 } },
        { -1e-20, 1, 1, { 255, 0, 0 } }, // wraps to 0, not to 1
        // Halves away from zero: 2.5 and 0.5 would round to even with rint.
        { 0, 0, 2.5 / 255, { 3, 3, 3 } },
        { 0, 0, 0.5 / 255, { 1, 1, 1 } },
        { 0, 0, 0.5, { 128, 128, 128 } },
        // Channels outside 0...1 clamp; not-a-number channels become 0.
        { 0, 2, 1, { 255, 0, 0 } },
        { 0, 0, nan, { 0, 0, 0 } },
        { nan, 1, 1, { 255, 0, 0 } }, // the NaN channel becomes 0, the others stay defined
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXHSB::convert(c.h, c.s, c.v), c.expected) << c.h << " " << c.s << " " << c.v;
    EXPECT_EQ(QXHSB::color(0, 1, 1, 0.5), (QXColor { 255, 0, 0, 0.5 }));
}

TEST(ColorRules, RoleTable)
{
    using T = QXThemeMode;
    using R = QXHueRole;
    // Each pair is a saturation factor and a brightness. The given saturation is multiplied by the
    // first; the second is used as it is.
    EXPECT_EQ(QXHueRoles::params(T::dark, R::acc), std::pair(0.5345, 0.9098));
    EXPECT_EQ(QXHueRoles::params(T::light, R::acc), std::pair(0.5345, 0.9098));
    EXPECT_EQ(QXHueRoles::params(T::dark, R::text), std::pair(0.5345, 0.9098));
    EXPECT_EQ(QXHueRoles::params(T::light, R::text), std::pair(0.6536, 0.702));
    EXPECT_EQ(QXHueRoles::params(T::dark, R::dim), std::pair(0.3925, 0.4196));
    EXPECT_EQ(QXHueRoles::params(T::light, R::dim), std::pair(0.1852, 0.9529));
    EXPECT_EQ(QXHueRoles::params(T::dark, R::glow), std::pair(0.498, 1.0));
    EXPECT_EQ(QXHueRoles::params(T::light, R::glow), std::pair(0.6359, 0.851));
    // A negative or not-a-number saturation gives a grey, never garbage.
    EXPECT_EQ(rgb(QXHueRoles::color(T::dark, R::acc, 0.3, -1)), (RGB { 232, 232, 232 }));
    // Without saturation all channels equal the brightness: 0.9098 times 255 is 232.
    EXPECT_EQ(rgb(QXHueRoles::color(T::dark, R::acc, 0.3, nan)), (RGB { 232, 232, 232 }));
    EXPECT_EQ(QXHueRoles::color(T::dark, R::acc, 0, 1, 0.3).opacity, 0.3);
}

// One palette's input and its expected colours. The soft accent needs only an opacity, since its
// channels are those of the accent.
struct PaletteCase {
    QXThemeMode theme;
    double hue, sat;
    RGB accent, accent2, accentFill, accentDim, accentGlow;
    double softOpacity;
};

TEST(ColorRules, Palettes)
{
    // In the first row the accent's lowest channel is 232 times (1 - 0.5345), which is 108;
    // accent2 is the same colour half a turn further round. The light theme takes its accent from
    // the text role but its fill from the acc role. In the last row saturation 2 gives a factor of
    // 1.069, so the accent's red clamps to 0, while the dim role stays at 0.785 and keeps 23.
    const PaletteCase cases[] = {
        { QXThemeMode::dark, 1.0 / 30, 1, { 232, 133, 108 }, { 108, 207, 232 }, { 232, 133, 108 }, { 107, 73, 65 }, { 255, 153, 128 }, 0.18 },
        { QXThemeMode::light, 1.0 / 30, 1, { 179, 85, 62 }, { 62, 156, 179 }, { 232, 133, 108 }, { 243, 207, 198 }, { 217, 107, 79 }, 0.16 },
        { QXThemeMode::dark, 1.0 / 30, 0, { 232, 232, 232 }, { 232, 232, 232 }, { 232, 232, 232 }, { 107, 107, 107 }, { 255, 255, 255 }, 0.18 },
        { QXThemeMode::dark, 0.5, 2, { 0, 232, 232 }, { 232, 0, 0 }, { 0, 232, 232 }, { 23, 107, 107 }, { 1, 255, 255 }, 0.18 },
    };
    for (const PaletteCase& c : cases) {
        const QXPalette p(c.theme, c.hue, c.sat);
        SCOPED_TRACE(testing::Message() << qxRawValue(c.theme) << " " << c.hue << " " << c.sat);
        EXPECT_EQ(p.theme, c.theme);
        EXPECT_EQ(p.hue, c.hue);
        // The palette keeps the saturation as given, 2 included; clamping happens only in the
        // channels.
        EXPECT_EQ(p.sat, c.sat);
        EXPECT_EQ(rgb(p.accent), c.accent);
        EXPECT_EQ(rgb(p.accent2), c.accent2);
        EXPECT_EQ(rgb(p.accentFill), c.accentFill);
        EXPECT_EQ(rgb(p.accentDim), c.accentDim);
        EXPECT_EQ(rgb(p.accentGlow), c.accentGlow);
        EXPECT_EQ(p.accentSoft, (QXColor { p.accent.r, p.accent.g, p.accent.b, c.softOpacity }));
        for (const QXColor* opaque : { &p.accent, &p.accent2, &p.accentFill, &p.accentDim, &p.accentGlow })
            EXPECT_EQ(opaque->opacity, 1);
    }
}

TEST(ColorRules, PaletteGreys)
{
    struct Case {
        QXThemeMode theme;
        int bg, rack, panel, screen, line, grid, ink, inkDim, inkFaint;
    };
    const Case cases[] = {
        { QXThemeMode::dark, 15, 24, 22, 9, 46, 36, 222, 134, 85 },
        { QXThemeMode::light, 238, 250, 247, 232, 209, 215, 27, 93, 152 },
    };
    // The casts are needed because braces refuse to narrow an int to a byte.
    auto grey = [](int k) { return QXColor { std::uint8_t(k), std::uint8_t(k), std::uint8_t(k), 1 }; };
    for (const Case& c : cases) {
        // A strong hue and saturation would show at once if they leaked into the greys.
        const QXPalette p(c.theme, 0.7, 1.5);
        EXPECT_EQ(p.bg, grey(c.bg));
        EXPECT_EQ(p.rack, grey(c.rack));
        EXPECT_EQ(p.panel, grey(c.panel));
        EXPECT_EQ(p.screen, grey(c.screen));
        EXPECT_EQ(p.line, grey(c.line));
        EXPECT_EQ(p.grid, grey(c.grid));
        EXPECT_EQ(p.ink, grey(c.ink));
        EXPECT_EQ(p.inkDim, grey(c.inkDim));
        EXPECT_EQ(p.inkFaint, grey(c.inkFaint));
        // The colour on top of the accent is the same in both themes.
        EXPECT_EQ(p.onAccent, grey(9));
    }
}

TEST(ColorRules, HueOneGivesTheSamePaletteAsHueZeroButKeepsItsValue)
{
    const QXPalette one(QXThemeMode::dark, 1.0, 1);
    const QXPalette zero(QXThemeMode::dark, 0.0, 1);
    // Only the conversion wraps the hue; the palette still reports 1.0, so a control set to its
    // end does not jump to 0.
    EXPECT_EQ(one.hue, 1.0);
    EXPECT_EQ(one.accent, zero.accent);
    EXPECT_EQ(one.accent2, zero.accent2);
}

TEST(ColorRules, DefaultPaletteIsBuiltOnce)
{
    const QXPalette& first = QXPaletteKey::defaultValue();
    // Equal addresses prove that both calls return one object and not two equal palettes.
    EXPECT_EQ(&first, &QXPaletteKey::defaultValue());
    EXPECT_EQ(first.theme, QXThemeMode::dark);
    EXPECT_EQ(first.hue, 1.0 / 30);
    EXPECT_EQ(first.sat, 1);
    EXPECT_EQ(rgb(first.accentFill), (RGB { 232, 133, 108 }));
    EXPECT_EQ(first.bg, (QXColor { 15, 15, 15, 1 }));
    EXPECT_EQ(first.ink, (QXColor { 222, 222, 222, 1 }));
}

}
