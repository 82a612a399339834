/*
 * Gives measuring and painting code one set of compile-time numbers, so that a control's size hint
 * and its drawing agree.
 */
#pragma once

// Fixed design constants of the small controls and the hue ring. Lengths are
// device-independent pixels; tracking factors are fractions of the font size.
namespace QXMetrics {
inline constexpr double wordmarkSize = 23;
inline constexpr double wordmarkTracking = 0.08;
inline constexpr double eyebrowSize = 16;
inline constexpr double eyebrowTracking = 0.16;
inline constexpr double buttonSize = 18;
inline constexpr double buttonTracking = 0.06;
inline constexpr double buttonPadH = 14;
inline constexpr double buttonPadV = 6;
// A minimum for segments, not a fixed height: taller text plus twice buttonPadV wins.
inline constexpr double controlHeight = 44;
inline constexpr double underlineHeight = 2;
inline constexpr double controlCorner = 5;
inline constexpr double segmentTracking = 0.04;
inline constexpr double segmentPadH = 13;
inline constexpr double iconGlyphSize = 26;
inline constexpr double iconButtonSize = 48;
inline constexpr double iconCorner = 6;
inline constexpr double popoverCorner = 6;
inline constexpr double popoverShadowOpacity = 0.28;
// QXPopoverCard casts this and popoverShadowY to int for its margins, so a fraction would be cut
// off there.
inline constexpr double popoverShadowRadius = 16;
inline constexpr double popoverShadowY = 12;
// QXPopoverCard::standardPadding and compactPadding spell out the same inset numbers themselves; a
// change here does not reach them.
inline constexpr double popoverInsetTop = 14;
inline constexpr double popoverInsetSide = 16;
inline constexpr double popoverInsetBottom = 16;
inline constexpr double popoverCompactInset = 12;
inline constexpr double rowSpacingH = 12;
inline constexpr double rowSpacingV = 8;
inline constexpr double groupSpacing = 8;
inline constexpr double ringLabelSize = 18;
}
