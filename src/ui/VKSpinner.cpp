/*
 * Draws a faint ring with a 100° arc over it, which a timer turns between the show and hide
 * events, so a hidden spinner causes no repaints.
 */
#include "ui/VKSpinner.h"

#include "ui/VKStyle.h"

#include <QPainter>

VKSpinner::VKSpinner(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30° at 50 ms make one turn in 0.6 s.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void VKSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(1.5, width() / 8.0);
    // A pen straddles its path, so the inset keeps the ring's outer half inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = VKStyle::gray(VKGray::secondaryText, this);
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(VKStyle::gray(VKGray::secondaryText, this), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise; the minus makes it turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void VKSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void VKSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
