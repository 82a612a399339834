/*
 * Turns pointer positions into hue or saturation. The first change() fixes the zone until end(),
 * so a drag that leaves the ring still turns the hue.
 */
#include "design/QXHueDrag.h"

#include "design/QXHueStore.h"
#include "design/QXHueWheelMetrics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void QXHueDrag::change(QPointF start, QPointF at)
{
    using namespace QXHueWheelMetrics;
    if (!m_zone) {
        const double d = std::hypot(start.x() - hitCenter, start.y() - hitCenter);
        if (d <= centerRadius)
            m_zone = Zone::center;
        else if (d <= ringZoneRadius)
            m_zone = Zone::ring;
        else
            m_zone = Zone::none;
        m_lastY = start.y();
    }
    switch (*m_zone) {
    case Zone::ring: {
        constexpr double pi = std::numbers::pi;
        // The quarter turn puts zero at the top: a pointer directly to the right gives pi / 2, a
        // hue of 0.25.
        double angle = std::atan2(at.y() - hitCenter, at.x() - hitCenter) + pi / 2;
        if (angle < 0)
            angle += 2 * pi;
        m_store.set(std::fmod(angle / (2 * pi), 1.0), m_store.sat());
        break;
    }
    case Zone::center: {
        const double dy = at.y() - m_lastY;
        m_lastY = at.y();
        // Moving up 10 pixels gives a dy of -10 and adds 0.1.
        m_store.set(m_store.hue(), std::clamp(m_store.sat() - 0.01 * dy, 0.0, 2.0));
        break;
    }
    case Zone::none:
        break;
    }
}

void QXHueDrag::end()
{
    if (m_zone == Zone::ring || m_zone == Zone::center)
        m_store.persist();
    m_zone.reset();
}
