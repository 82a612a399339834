/*
 * Sizes a text button to its title and paints it from the palette. sizeHint measures with the font
 * that paintEvent draws with, so the two must keep sharing buttonFont(). Painting goes from the
 * state fill to the title to the border, which therefore stays on top.
 */
#include "design/QXButton.h"

#include "design/QXControlPainting.h"
#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"
#include "design/QXText.h"

#include <QPainter>

#include <cmath>

namespace {
QFont buttonFont()
{
    return qxTrackedFont(QXMetrics::buttonSize, QXWeight::regular, QXMetrics::buttonTracking);
}
}

QXButton::QXButton(QString title, std::optional<bool> pressed, std::optional<double> height,
                   std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_pressed(pressed)
    , m_height(height)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must follow setText, because sizeHint measures the title. The hint also clamps and rounds
    // the height: 27.5 becomes 28 and -3 becomes 0.
    if (m_height)
        setFixedHeight(sizeHint().height());
    else
        setMinimumHeight(int(QXMetrics::controlHeight));
    // An empty function is not connected, since calling it would throw on the first click.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void QXButton::setPressed(std::optional<bool> pressed)
{
    m_pressed = pressed;
    update();
}

QSize QXButton::sizeHint() const
{
    const QSizeF title = qxTextSize(buttonFont(), text());
    const double width = title.width() + 2 * QXMetrics::buttonPadH;
    const double height = m_height ? std::max(0.0, *m_height)
                                   : std::max(QXMetrics::controlHeight, title.height() + 2 * QXMetrics::buttonPadV);
    // The width is rounded up so that the title is not cut: 61.2 becomes 62.
    return { int(std::ceil(width)), int(std::lround(height)) };
}

void QXButton::paintEvent(QPaintEvent*)
{
    const QXPalette& palette = qxPalette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const QPainterPath shape = QXControlPainting::roundedShape(area, QXMetrics::controlCorner);
    QXControlPainting::paintStateFill(painter, shape, area, palette, isPressed(), m_hover->isOn());
    painter.setFont(buttonFont());
    painter.setPen(qxQColor(palette.ink));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
    QXControlPainting::paintInsideBorder(painter, area, QXMetrics::controlCorner, palette.line);
}

