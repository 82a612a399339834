/*
 * Measures and draws one segment with the same font, so the title fits the width that idealSize
 * reports. It holds no position: the owner passes area, shape and hover with each paint.
 */
#include "design/QXSegmentButton.h"

#include "design/QXControlPainting.h"
#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"
#include "design/QXText.h"

#include <QPainter>
#include <QPainterPath>

QFont QXSegmentButton::font()
{
    return qxTrackedFont(QXMetrics::buttonSize, QXWeight::regular, QXMetrics::segmentTracking);
}

QSizeF QXSegmentButton::idealSize() const
{
    const QSizeF text = qxTextSize(font(), title);
    // A given width replaces the measured one, with negatives raised to 0. Otherwise a title 40
    // pixels wide gives 40 + 2 x 13 = 66.
    const double w = width ? std::max(0.0, *width) : text.width() + 2 * QXMetrics::segmentPadH;
    return { w, std::max(QXMetrics::controlHeight, text.height() + 2 * QXMetrics::buttonPadV) };
}

void QXSegmentButton::paint(QPainter& painter, const QRectF& area, const QPainterPath& shape, const QXPalette& palette,
                            bool hover) const
{
    QXControlPainting::paintStateFill(painter, shape, area, palette, pressed, hover);
    painter.setFont(font());
    painter.setPen(qxQColor(pressed || hover ? palette.ink : palette.inkDim));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, title);
    if (showDivider) {
        QPainterPath divider;
        divider.addRect(QRectF(area.right() - 1, area.top(), 1, area.height()));
        // The intersection keeps the one-pixel line at the segment's right edge inside the
        // control's outline.
        painter.fillPath(shape.intersected(divider), qxQColor(palette.line));
    }
}
