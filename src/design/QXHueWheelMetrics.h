#pragma once

// Geometry of the hue wheel, in device-independent pixels.
namespace QXHueWheelMetrics {
inline constexpr double side = 236;
inline constexpr double ringOuterRadius = 110;
inline constexpr double ringWidth = 26;
inline constexpr double ringInnerRadius = 84;
inline constexpr double centerRadius = 80;
inline constexpr double iconSide = 32;
inline constexpr double stackSpacing = 12;

inline constexpr double knobRadius = 97; // the middle of the ring
inline constexpr double ringZoneRadius = 114; // where a drag may still start on the ring
inline constexpr double hitCenter = 118; // x and y of the canvas centre
inline constexpr double themeSegmentWidth = 118;
}
