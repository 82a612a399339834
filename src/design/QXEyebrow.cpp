/*
 * Paints a single line of upper-case text. Measuring and painting share eyebrowFont() and
 * displayText(), so the size hint describes the text that is drawn.
 */
#include "design/QXEyebrow.h"

#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"
#include "design/QXText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont eyebrowFont()
{
    return qxTrackedFont(QXMetrics::eyebrowSize, QXWeight::regular, QXMetrics::eyebrowTracking);
}
}

QXEyebrow::QXEyebrow(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize QXEyebrow::sizeHint() const
{
    const QSizeF size = qxTextSize(eyebrowFont(), displayText());
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

QSize QXEyebrow::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text width, while the full line height
    // is kept.
    return { 0, sizeHint().height() };
}

void QXEyebrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = eyebrowFont();
    painter.setFont(font);
    painter.setPen(qxQColor(qxPalette(this).inkDim));
    // Elided anew on each paint from the current width, so the full text returns when the widget
    // grows.
    const QString shown = QFontMetricsF(font).elidedText(displayText(), Qt::ElideRight, width());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
