#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// The colour arithmetic of the design system. Pure functions on plain values,
// without Qt, so that the same inputs always give the same bytes.

enum class QXThemeMode { dark,
                         light };

std::optional<QXThemeMode> qxThemeMode(std::string_view raw);
std::string_view qxRawValue(QXThemeMode theme);

enum class QXHueRole { acc,
                       text,
                       dim,
                       glow };

std::optional<QXHueRole> qxHueRole(std::string_view raw);
std::string_view qxRawValue(QXHueRole role);

// sRGB colour with 8-bit channels; the opacity is kept as given.
struct QXColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    double opacity = 1;

    bool operator==(const QXColor&) const = default;
};

namespace QXGray {
// The grey level of lightness L: always k/255 for a whole k in 0...255.
double value(double lightness);
std::uint8_t byte(double lightness);
QXColor color(double lightness, double opacity = 1);
}

namespace QXHSB {
struct RGB8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const RGB8&) const = default;
};

// A hue of 0...1 is one turn; any hue is wrapped into [0, 1).
double wrapHue(double hue);
RGB8 convert(double hue, double saturation, double brightness);
QXColor color(double hue, double saturation, double brightness, double opacity = 1);
}

namespace QXHueRoles {
// (saturation scale, brightness) of a role in a theme.
std::pair<double, double> params(QXThemeMode theme, QXHueRole role);
QXColor color(QXThemeMode theme, QXHueRole role, double hue, double sat, double opacity = 1);
}
