/*
 * Derives the whole palette in one constructor: neutral colours depend on the theme alone, accent
 * colours on theme, hue and saturation through QXHueRoles.
 */
#include "design/QXPalette.h"

namespace {

QXColor grey(QXThemeMode theme, double dark, double light)
{
    return QXGray::color(theme == QXThemeMode::dark ? dark : light);
}

QXColor srgbGrey(std::uint8_t k)
{
    return { k, k, k, 1 };
}

}

// Both themes keep the same order of greys: bg, panel, rack rise (0.17, 0.20, 0.21 dark; 0.95,
// 0.975, 0.985 light), and ink, inkDim, inkFaint step towards bg. accent2 is half a hue turn from
// accent, so its hue argument may exceed 1.
QXPalette::QXPalette(QXThemeMode theme, double hue, double sat)
    : theme(theme)
    , hue(hue)
    , sat(sat)
    , bg(grey(theme, 0.17, 0.95))
    , rack(grey(theme, 0.21, 0.985))
    , panel(grey(theme, 0.20, 0.975))
    , screen(srgbGrey(theme == QXThemeMode::dark ? 9 : 232))
    , line(grey(theme, 0.30, 0.86))
    , grid(grey(theme, 0.26, 0.88))
    , ink(grey(theme, 0.90, 0.22))
    , inkDim(grey(theme, 0.62, 0.48))
    , inkFaint(grey(theme, 0.45, 0.68))
    , onAccent(srgbGrey(9))
    , accent(QXHueRoles::color(theme, QXHueRole::text, hue, sat))
    , accent2(QXHueRoles::color(theme, QXHueRole::text, hue + 0.5, sat))
    , accentFill(QXHueRoles::color(theme, QXHueRole::acc, hue, sat))
    , accentDim(QXHueRoles::color(theme, QXHueRole::dim, hue, sat))
    , accentGlow(QXHueRoles::color(theme, QXHueRole::glow, hue, sat))
    , accentSoft(QXHueRoles::color(theme, QXHueRole::text, hue, sat, theme == QXThemeMode::dark ? 0.18 : 0.16))
{
}

const QXPalette& QXPaletteKey::defaultValue()
{
    // Built on the first call, which C++ makes thread-safe.
    static const QXPalette palette(QXThemeMode::dark, 1.0 / 30, 1);
    return palette;
}
