#pragma once

#include <QPointF>

#include <optional>

class QXHueStore;

// What a drag on the hue ring does: chosen by where it starts, a drag on the
// ring sets the hue from the angle and one in the centre moves the saturation
// with the vertical motion. The values are saved once, when the drag ends.
class QXHueDrag {
public:
    enum class Zone { none,
                      ring,
                      center };

    explicit QXHueDrag(QXHueStore& store)
        : m_store(store)
    {
    }

    // start is where the drag began, at is where the pointer is now.
    void change(QPointF start, QPointF at);
    void end();

    std::optional<Zone> zone() const { return m_zone; }
    bool isActive() const { return m_zone.has_value(); }

private:
    QXHueStore& m_store;
    std::optional<Zone> m_zone;
    double m_lastY = 0;
};
