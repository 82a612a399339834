#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small pictograms of the window, drawn as vector shapes.
enum class VKSymbol {
    recordCircle,
    stopFill,
    arrowClockwise,
    checkmark,
    chevronUpDown,
    exclamationTriangleFill,
    exclamationCircleFill,
    docText,
    film,
    arrowDownToLine,
};

// Draws the symbol centred in box, as large as a glyph of a font of size
// pixels; bold thickens the strokes.
void vkPaintSymbol(QPainter& painter, VKSymbol symbol, const QRectF& box, double size, const QColor& color,
                   bool bold = false);

// The width a symbol takes beside text of that size.
double vkSymbolWidth(VKSymbol symbol, double size);
