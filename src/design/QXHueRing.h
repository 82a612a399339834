#pragma once

#include "design/QXHueDrag.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QXHueStore;

// The colour ring of the hue wheel: a knob on the ring marks the hue, the disc
// in the centre shows the accent and is dragged up or down for saturation.
class QXHueRing final : public QWidget {
    Q_OBJECT
public:
    explicit QXHueRing(QXHueStore& store, QWidget* parent = nullptr);

    // The ring bitmap for a display scale, computed once per scale x 100
    // (rounded) and kept for the process. No image for a scale that gives
    // less than one pixel or that is not a finite positive number. GUI thread.
    static std::optional<QImage> ringImage(double scale);

    const QXHueDrag& drag() const { return m_drag; }

    // The hue as assistive technology reads and sets it: degrees clockwise
    // from the top, 0 up to a whole turn (which is 0 again). Setting it saves
    // it, as the end of a drag does; a value that is not a number is ignored.
    static constexpr double degreesPerTurn = 360;
    double hueDegrees() const;
    void setHueDegrees(double degrees);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QXHueStore& m_store;
    QXHueDrag m_drag;
    QPointF m_dragStart;
};

// Painting shared by the ring and its miniature in the hue button: the ring
// bitmap, the accent disc and the knob. k scales the ring's 236-pixel geometry.
void qxPaintHueDisc(QPainter& painter, double k, double hue, double sat, double displayScale, double knobShadowRadius,
                    double knobRadius);
