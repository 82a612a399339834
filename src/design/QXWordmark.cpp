/*
 * Measures and paints a title with one shared font, so the fixed size matches the drawn text. The
 * accent colour is looked up in each paint, so a palette change needs only a repaint.
 */
#include "design/QXWordmark.h"

#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"
#include "design/QXText.h"

#include <QPainter>

#include <cmath>

namespace {
QFont wordmarkFont()
{
    return qxTrackedFont(QXMetrics::wordmarkSize, QXWeight::medium, QXMetrics::wordmarkTracking);
}
}

QXWordmark::QXWordmark(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QXWordmark::sizeHint() const
{
    const QSizeF size = qxTextSize(wordmarkFont(), m_text);
    // Rounded up, since a fraction cut off here could clip the last letter.
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

void QXWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(wordmarkFont());
    painter.setPen(qxQColor(qxPalette(this).accent));
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
