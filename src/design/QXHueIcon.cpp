/*
 * Holds a hue and saturation pair and paints it through the ring's shared painter, scaled by 32 /
 * 236, about 0.136.
 */
#include "design/QXHueIcon.h"

#include "design/QXHueRing.h"
#include "design/QXHueWheelMetrics.h"

#include <QPainter>

QXHueIcon::QXHueIcon(double hue, double sat, QWidget* parent)
    : QWidget(parent)
    , m_hue(hue)
    , m_sat(sat)
{
    setFixedSize(int(QXHueWheelMetrics::iconSide), int(QXHueWheelMetrics::iconSide));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void QXHueIcon::setHueSat(double hue, double sat)
{
    m_hue = hue;
    m_sat = sat;
    update();
}

void QXHueIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    constexpr double k = QXHueWheelMetrics::iconSide / QXHueWheelMetrics::side;
    // The last two radii are in the icon's own pixels, because k does not scale the knob's size.
    qxPaintHueDisc(painter, k, m_hue, m_sat, devicePixelRatioF(), 2.4, 2);
}
