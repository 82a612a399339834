#pragma once

#include "design/QXPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

// Painting shared by the controls. Qt clips paths without antialiasing, so a
// layer is clipped to a rounded shape by filling the intersection instead.
namespace QXControlPainting {

QPainterPath roundedShape(const QRectF& rect, double radius);

// The background of a button or segment: accentSoft when highlighted, and the
// accent underline along the bottom when pressed, both inside shape.
void paintStateFill(QPainter& painter, const QPainterPath& shape, const QRectF& area, const QXPalette& palette,
                    bool pressed, bool highlighted);

// A 1-pixel border drawn inside the edge of a rounded rectangle.
void paintInsideBorder(QPainter& painter, const QRectF& rect, double radius, const QXColor& color);

}
