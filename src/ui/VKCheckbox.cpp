/*
 * Paints a check box by hand on top of QAbstractButton, which keeps the text and the checked state
 * and toggles it on a click. Painting reads that state back through isChecked and boxFill. The
 * size hint and the painting share the constants below, so the two stay in step.
 */
#include "ui/VKCheckbox.h"

#include "design/QXPaletteScope.h"
#include "ui/VKStyle.h"
#include "ui/VKSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double box = 20;
constexpr double spacing = 6;
constexpr double faceHeight = 30;
constexpr double corner = 4;
}

VKCheckbox::VKCheckbox(QString label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VKCheckbox::sizeHint() const
{
    const double label = QFontMetricsF(VKStyle::bodyFont()).horizontalAdvance(text());
    // Rounded up so the label keeps its full width: 41.3 pixels of text give 20 + 6 + 41.3, so 68.
    return { int(std::ceil(box + spacing + label)), int(faceHeight) };
}

QColor VKCheckbox::boxFill() const
{
    return isChecked() ? qxQColor(qxPalette(this).accentFill) : VKStyle::gray(VKGray::controlFill, this);
}

void VKCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(VKStyle::enabledOpacity(this));
    // Centred in the face: (30 - 20) / 2 puts the box from 5 to 25.
    const QRectF square(0, (faceHeight - box) / 2, box, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxFill());
    painter.drawRoundedRect(square, corner, corner);
    painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5, corner - 0.5);
    if (isChecked())
        vkPaintSymbol(painter, VKSymbol::checkmark, square, 13, VKStyle::onProminent(), true);
    painter.setFont(VKStyle::bodyFont());
    painter.setPen(VKStyle::gray(VKGray::primaryText, this));
    painter.drawText(QRectF(box + spacing, 0, width() - box - spacing, faceHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
}
