#pragma once

#include "design/QXPalette.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
class QPainterPath;

// The look of one segment of a QXSegmented. The segmented control paints all
// of its segments itself, so that they share its rounded outline.
struct QXSegmentButton {
    QString title;
    bool pressed = false;
    bool showDivider = false;
    std::optional<double> width;

    static QFont font();
    QSizeF idealSize() const;
    // shape is the outline of the whole control; the segment stays inside it.
    void paint(QPainter& painter, const QRectF& area, const QPainterPath& shape, const QXPalette& palette, bool hover) const;
};
