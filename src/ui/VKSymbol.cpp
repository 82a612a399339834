/*
 * Draws each pictogram from fractions of one square centred in the box, so a symbol scales with
 * the font size and not with the box. The painter is set up once with a round-ended pen and no
 * brush, which suits the outlined symbols; the solid ones switch to a brush or fill a path.
 * vkSymbolWidth() reports separately how much room to leave beside text, and its factors have to
 * be kept in step with the shapes drawn here.
 */
#include "ui/VKSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

double vkSymbolWidth(VKSymbol symbol, double size)
{
    switch (symbol) {
    // The chevrons span 0.56 of a square of 0.9 size, about 0.5 size, and the stroke adds roughly
    // 0.1.
    case VKSymbol::chevronUpDown: return size * 0.6;
    case VKSymbol::docText: return size * 0.8;
    default: return size;
    }
}

void vkPaintSymbol(QPainter& painter, VKSymbol symbol, const QRectF& box, double size, const QColor& color, bool bold)
{
    // Cases change pen and brush freely; the restore at the end gives the caller its own back, so
    // a case must leave by break, not return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size * 0.9;
    const QPointF c = box.center();
    const QRectF sq(c.x() - s / 2, c.y() - s / 2, s, s);
    // The floor keeps small symbols visible: at size 10 the regular stroke is 1.2 instead of 1.0,
    // while bold gives 1.4.
    const double stroke = std::max(1.2, size * (bold ? 0.14 : 0.1));
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case VKSymbol::recordCircle: {
        // Half a stroke of inset puts the ring's outer edge on the square.
        painter.drawEllipse(sq.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        // Without a pen the disc keeps its exact radius: at size 20, s is 18 and r is 4.32.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = s * 0.24;
        painter.drawEllipse(c, r, r);
        break;
    }
    case VKSymbol::stopFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double k = s * 0.78;
        painter.drawRoundedRect(QRectF(c.x() - k / 2, c.y() - k / 2, k, k), k * 0.15, k * 0.15);
        break;
    }
    case VKSymbol::arrowClockwise: {
        const QRectF ring = sq.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12);
        // From 100°, just left of the top, the arc runs 300° clockwise to 160°, leaving a gap of
        // 60° at the upper left.
        painter.drawArc(ring, 100 * 16, -300 * 16);
        // The head sits at the arc's start and points clockwise.
        const double a = 100 * M_PI / 180;
        // Angles grow anticlockwise but y grows downwards, hence the minus before the sine.
        const QPointF tip(c.x() + ring.width() / 2 * std::cos(a), c.y() - ring.height() / 2 * std::sin(a));
        const double h = s * 0.26;
        QPainterPath head;
        head.moveTo(tip + QPointF(h * 0.9, 0));
        head.lineTo(tip + QPointF(-h * 0.2, -h * 0.7));
        head.lineTo(tip + QPointF(-h * 0.2, h * 0.7));
        head.closeSubpath();
        painter.fillPath(head, color);
        break;
    }
    case VKSymbol::checkmark: {
        QPainterPath path;
        path.moveTo(sq.left() + s * 0.12, sq.top() + s * 0.55);
        path.lineTo(sq.left() + s * 0.40, sq.top() + s * 0.80);
        path.lineTo(sq.left() + s * 0.88, sq.top() + s * 0.22);
        painter.drawPath(path);
        break;
    }
    case VKSymbol::chevronUpDown: {
        const double w = s * 0.28;
        const double h = s * 0.29;
        QPainterPath path;
        // Two separate strokes in one path, mirrored about the centre with 0.2 s between their
        // open ends.
        path.moveTo(c.x() - w, c.y() - s * 0.1);
        path.lineTo(c.x(), c.y() - s * 0.1 - h);
        path.lineTo(c.x() + w, c.y() - s * 0.1);
        path.moveTo(c.x() - w, c.y() + s * 0.1);
        path.lineTo(c.x(), c.y() + s * 0.1 + h);
        path.lineTo(c.x() + w, c.y() + s * 0.1);
        painter.drawPath(path);
        break;
    }
    case VKSymbol::exclamationTriangleFill:
    case VKSymbol::exclamationCircleFill: {
        const bool triangle = symbol == VKSymbol::exclamationTriangleFill;
        QPainterPath shape;
        if (triangle) {
            shape.moveTo(c.x(), sq.top() + s * 0.05);
            shape.lineTo(sq.right(), sq.bottom() - s * 0.05);
            shape.lineTo(sq.left(), sq.bottom() - s * 0.05);
            shape.closeSubpath();
        } else {
            shape.addEllipse(sq);
        }
        // The mark is cut out, so whatever lies behind shows through it.
        const double top = triangle ? sq.top() + s * 0.35 : sq.top() + s * 0.22;
        const double w = s * 0.11;
        QPainterPath mark;
        mark.addRoundedRect(QRectF(c.x() - w / 2, top, w, s * 0.34), w / 2, w / 2);
        mark.addEllipse(QPointF(c.x(), sq.top() + s * 0.76), w * 0.65, w * 0.65);
        painter.fillPath(shape.subtracted(mark), color);
        break;
    }
    case VKSymbol::docText: {
        const double w = s * 0.7;
        const QRectF page(c.x() - w / 2, sq.top(), w, s);
        painter.drawRoundedRect(page, s * 0.08, s * 0.08);
        for (int i = 0; i < 3; ++i) {
            // The three lines lie at 0.32, 0.52 and 0.72 of the page's height.
            const double y = page.top() + s * (0.32 + 0.2 * i);
            painter.drawLine(QPointF(page.left() + w * 0.22, y), QPointF(page.right() - w * 0.22, y));
        }
        break;
    }
    case VKSymbol::film: {
        // Trimming a tenth above and below makes the frame wider than tall, 1 to 0.8.
        const QRectF frame = sq.adjusted(0, s * 0.1, 0, -s * 0.1);
        painter.drawRoundedRect(frame, s * 0.08, s * 0.08);
        painter.drawLine(QPointF(frame.left() + s * 0.25, frame.top()), QPointF(frame.left() + s * 0.25, frame.bottom()));
        painter.drawLine(QPointF(frame.right() - s * 0.25, frame.top()), QPointF(frame.right() - s * 0.25, frame.bottom()));
        break;
    }
    case VKSymbol::arrowDownToLine: {
        painter.drawLine(QPointF(c.x(), sq.top() + s * 0.05), QPointF(c.x(), sq.top() + s * 0.7));
        QPainterPath head;
        // The head's tip reaches just past the shaft's end, 0.72 against 0.7, so the two join.
        head.moveTo(c.x() - s * 0.28, sq.top() + s * 0.45);
        head.lineTo(c.x(), sq.top() + s * 0.72);
        head.lineTo(c.x() + s * 0.28, sq.top() + s * 0.45);
        painter.drawPath(head);
        painter.drawLine(QPointF(sq.left() + s * 0.12, sq.bottom() - s * 0.05),
                         QPointF(sq.right() - s * 0.12, sq.bottom() - s * 0.05));
        break;
    }
    }
    painter.restore();
}
