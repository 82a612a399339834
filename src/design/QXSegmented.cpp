/*
 * Lays segments out from left to right at their ideal widths, paints them in one outline and turns
 * mouse events into activate calls. Painting and hit testing both go through segmentRect, so a
 * click lands on what is drawn. A click does not change the pressed look by itself; that takes a
 * call of setPressedSegments.
 */
#include "design/QXSegmented.h"

#include <QAccessible>

#include "design/QXControlPainting.h"
#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QXSegmentedBase::QXSegmentedBase(std::vector<QString> titles, std::optional<double> segmentWidth, QWidget* parent)
    : QWidget(parent)
{
    // Every segment but the last gets a divider at its right edge.
    for (size_t i = 0; i < titles.size(); ++i)
        m_segments.push_back({ titles[i], false, i + 1 < titles.size(), segmentWidth });
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QXSegmentedBase::setPressedSegments(const std::vector<bool>& pressed)
{
    for (size_t i = 0; i < m_segments.size(); ++i) {
        // Segments beyond the end of the list count as not pressed.
        const bool now = i < pressed.size() && pressed[i];
        // Accessibility clients hear only of segments that really changed.
        if (now == m_segments[i].pressed)
            continue;
        m_segments[i].pressed = now;
        QAccessible::State selected;
        selected.selected = true;
        QAccessibleStateChangeEvent event(this, selected);
        event.setChild(int(i));
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize QXSegmentedBase::sizeHint() const
{
    double width = 0;
    double height = 0;
    for (const QXSegmentButton& segment : m_segments) {
        const QSizeF size = segment.idealSize();
        width += size.width();
        height = std::max(height, size.height());
    }
    // Rounded up once, after summing: widths 66.3 and 70.4 give 137, not 67 + 71 = 138.
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

// The index must be in range: the loop reads the earlier segments without a check.
QRectF QXSegmentedBase::segmentRect(int index) const
{
    double x = 0;
    for (int i = 0; i < index; ++i)
        x += m_segments[size_t(i)].idealSize().width();
    return { x, 0, m_segments.at(size_t(index)).idealSize().width(), double(height()) };
}

int QXSegmentedBase::segmentAt(const QPointF& point) const
{
    if (!rect().contains(point.toPoint()))
        return -1;
    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF area = segmentRect(i);
        // The right edge is excluded, so a point on the border of two segments belongs to the
        // right one.
        if (point.x() >= area.left() && point.x() < area.right())
            return i;
    }
    return -1;
}

void QXSegmentedBase::setHover(int index)
{
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

void QXSegmentedBase::paintEvent(QPaintEvent*)
{
    const QXPalette& palette = qxPalette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline(QPointF(0, 0), QSizeF(sizeHint()));
    const QPainterPath shape = QXControlPainting::roundedShape(outline, QXMetrics::controlCorner);
    for (int i = 0; i < segmentCount(); ++i)
        m_segments[size_t(i)].paint(painter, segmentRect(i), shape, palette, i == m_hover);
    // Drawn last, so the segments' fills do not cover the border.
    QXControlPainting::paintInsideBorder(painter, outline, QXMetrics::controlCorner, palette.line);
}

void QXSegmentedBase::mouseMoveEvent(QMouseEvent* event)
{
    setHover(segmentAt(event->position()));
}

void QXSegmentedBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_down = segmentAt(event->position());
}

void QXSegmentedBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Clears the press before activate runs, so the callback finds no press still pending.
    const int down = std::exchange(m_down, -1);
    // Like a button: the click counts when released over the segment it started on.
    if (down >= 0 && down == segmentAt(event->position()))
        activate(down);
}

void QXSegmentedBase::leaveEvent(QEvent*)
{
    setHover(-1);
}
