#pragma once

#include "design/QXFont.h"

#include <QFont>
#include <QSizeF>
#include <QString>

// A design-system font with its tracking applied (size x factor, in pixels).
QFont qxTrackedFont(double size, QXWeight weight, double trackingFactor);

// The ideal one-line size of text in font, in fractional pixels.
QSizeF qxTextSize(const QFont& font, const QString& text);
