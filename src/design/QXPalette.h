#pragma once

#include "design/QXColorRules.h"

// Every colour of the window's own look, derived from an accent hue, an accent
// saturation and a theme. Rebuilt whenever its inputs may have changed.
struct QXPalette {
    QXPalette(QXThemeMode theme, double hue, double sat);

    QXThemeMode theme;
    double hue; // as passed in, not wrapped
    double sat;
    QXColor bg;
    QXColor rack;
    QXColor panel;
    QXColor screen;
    QXColor line;
    QXColor grid;
    QXColor ink;
    QXColor inkDim;
    QXColor inkFaint;
    QXColor onAccent;
    QXColor accent;
    QXColor accent2;
    QXColor accentFill;
    QXColor accentDim;
    QXColor accentGlow;
    QXColor accentSoft;
};

namespace QXPaletteKey {
// The palette of a view with none above it: dark, hue 1/30, saturation 1,
// built once for the process.
const QXPalette& defaultValue();
}
