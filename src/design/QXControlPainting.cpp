/*
 * Builds rounded shapes and paints the state fill and border of controls. The border is a separate
 * step, to be drawn after the fill so that it is not covered.
 */
#include "design/QXControlPainting.h"

#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"

#include <QPainterPath>

QPainterPath QXControlPainting::roundedShape(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void QXControlPainting::paintStateFill(QPainter& painter, const QPainterPath& shape, const QRectF& area,
                                       const QXPalette& palette, bool pressed, bool highlighted)
{
    QPainterPath areaPath;
    areaPath.addRect(area);
    if (pressed || highlighted)
        painter.fillPath(shape.intersected(areaPath), qxQColor(palette.accentSoft));
    // Comes after the soft fill, which would otherwise tint the bar. Intersecting with the shape
    // makes the bar's ends follow the rounded corners.
    if (pressed) {
        QPainterPath bar;
        bar.addRect(QRectF(area.left(), area.bottom() - QXMetrics::underlineHeight, area.width(), QXMetrics::underlineHeight));
        painter.fillPath(shape.intersected(bar), qxQColor(palette.accent));
    }
}

void QXControlPainting::paintInsideBorder(QPainter& painter, const QRectF& rect, double radius, const QXColor& color)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(qxQColor(color), 1));
    // A pen 1 wide straddles its path, so path and radius both move in by half: radius 8 becomes
    // 7.5.
    const double inner = std::max(0.0, radius - 0.5);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    painter.restore();
}
