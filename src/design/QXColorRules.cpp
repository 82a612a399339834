/*
 * Turns hue, saturation, brightness and lightness into 8-bit colours, and theme and role names
 * into enum values and back. A role's colour starts in QXHueRoles::color, which scales and clamps
 * the saturation, passes through QXHSB::convert, which works out the channels, and ends in
 * unitToByte, which rounds them. Greys take their own path through QXGray::byte. No state is kept
 * between calls.
 */
#include "design/QXColorRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves go away from zero (std::round), as every colour of the design system
// requires. A channel that is not a number becomes 0 instead of reaching an
// integer conversion, which would be undefined.
std::uint8_t unitToByte(double unit)
{
    // Written as a negation so that NaN, for which every ordering comparison is false, also ends
    // here.
    if (!(unit > 0))
        return 0;
    if (unit >= 1)
        return 255;
    return static_cast<std::uint8_t>(std::round(unit * 255));
}

}

std::optional<QXThemeMode> qxThemeMode(std::string_view raw)
{
    if (raw == "dark")
        return QXThemeMode::dark;
    if (raw == "light")
        return QXThemeMode::light;
    return std::nullopt;
}

std::string_view qxRawValue(QXThemeMode theme)
{
    return theme == QXThemeMode::dark ? "dark" : "light";
}

std::optional<QXHueRole> qxHueRole(std::string_view raw)
{
    // Searching through qxRawValue keeps both directions in agreement, but a new role must be
    // added to this list as well.
    for (QXHueRole role : { QXHueRole::acc, QXHueRole::text, QXHueRole::dim, QXHueRole::glow }) {
        if (qxRawValue(role) == raw)
            return role;
    }
    return std::nullopt;
}

std::string_view qxRawValue(QXHueRole role)
{
    switch (role) {
    case QXHueRole::acc: return "acc";
    case QXHueRole::text: return "text";
    case QXHueRole::dim: return "dim";
    case QXHueRole::glow: return "glow";
    }
    return "acc";
}

std::uint8_t QXGray::byte(double lightness)
{
    // The cube is taken as linear light and then put through the sRGB transfer curve. Lightness
    // 0.5 gives 0.125, then about 0.3886, then byte 99.
    const double c = lightness * lightness * lightness;
    const double e = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    // Negative and NaN lightness both give 0; values above 1 are capped below.
    if (!(e >= 0))
        return 0;
    return static_cast<std::uint8_t>(std::round(std::min(e, 1.0) * 255));
}

double QXGray::value(double lightness)
{
    return byte(lightness) / 255.0;
}

QXColor QXGray::color(double lightness, double opacity)
{
    const std::uint8_t k = byte(lightness);
    return { k, k, k, opacity };
}

// The inner remainder keeps the sign, so adding 1 makes it positive and the outer one removes a
// surplus turn: -0.25 gives 0.75, and 1.25 gives 0.25.
double QXHSB::wrapHue(double hue)
{
    // Truncating remainders: h - floor(h) would turn -1e-20 into 1.0.
    return std::fmod(std::fmod(hue, 1.0) + 1.0, 1.0);
}

QXHSB::RGB8 QXHSB::convert(double hue, double saturation, double brightness)
{
    const double h = wrapHue(hue) * 360;
    const double c = saturation * brightness;
    // c is the spread between the largest and smallest channel, m the smallest, and x places the
    // middle one within its 60-degree sector. Hue 0.25 at full saturation and brightness gives h
    // 90, c 1, x 0.5 and m 0, so the bytes are 128, 255, 0.
    const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
    const double m = brightness - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c;
        g = x;
    } else if (h < 120) {
        r = x;
        g = c;
    } else if (h < 180) {
        g = c;
        b = x;
    } else if (h < 240) {
        g = x;
        b = c;
    } else if (h < 300) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    return { unitToByte(r + m), unitToByte(g + m), unitToByte(b + m) };
}

QXColor QXHSB::color(double hue, double saturation, double brightness, double opacity)
{
    const RGB8 rgb = convert(hue, saturation, brightness);
    return { rgb.r, rgb.g, rgb.b, opacity };
}

std::pair<double, double> QXHueRoles::params(QXThemeMode theme, QXHueRole role)
{
    const bool dark = theme == QXThemeMode::dark;
    switch (role) {
    case QXHueRole::acc: return { 0.5345, 0.9098 };
    case QXHueRole::text: return dark ? std::pair { 0.5345, 0.9098 } : std::pair { 0.6536, 0.702 };
    case QXHueRole::dim: return dark ? std::pair { 0.3925, 0.4196 } : std::pair { 0.1852, 0.9529 };
    case QXHueRole::glow: return dark ? std::pair { 0.498, 1.0 } : std::pair { 0.6359, 0.851 };
    }
    return { 0.5345, 0.9098 };
}

QXColor QXHueRoles::color(QXThemeMode theme, QXHueRole role, double hue, double sat, double opacity)
{
    const auto [scale, brightness] = params(theme, role);
    double s = sat * scale;
    // NaN and negative saturation become 0. Without the cap that follows, a value above 1 would
    // make m negative in convert.
    if (!(s >= 0))
        s = 0;
    s = std::min(s, 1.0);
    return QXHSB::color(hue, s, brightness, opacity);
}
