/*
 * Sets letter spacing on the font itself, so it counts in measured widths too: size 18 with factor
 * 0.06 adds 1.08 pixels per letter.
 */
#include "design/QXText.h"

#include <QFontMetricsF>

QFont qxTrackedFont(double size, QXWeight weight, double trackingFactor)
{
    QFont font = QXFont::font(size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, size * trackingFactor);
    return font;
}

QSizeF qxTextSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return { metrics.horizontalAdvance(text), metrics.height() };
}
