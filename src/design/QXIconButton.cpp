/*
 * Paints a square button whose look follows two flags that its owner sets. A click runs the action
 * and leaves both flags alone, so the owner must call setPressed or setExpanded to show a result.
 * Hover and either flag give the same soft background; only pressed also changes the glyph colour.
 */
#include "design/QXIconButton.h"

#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"

#include <QPainter>

QXIconButton::QXIconButton(bool pressed, bool expanded, std::function<void()> action, Glyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_pressed(pressed)
    , m_expanded(expanded)
    , m_glyph(std::move(glyph))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    // Calling an empty std::function throws, so without an action no connection is made.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void QXIconButton::setPressed(bool pressed)
{
    m_pressed = pressed;
    update();
}

void QXIconButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
}

QSize QXIconButton::sizeHint() const
{
    return { int(QXMetrics::iconButtonSize), int(QXMetrics::iconButtonSize) };
}

void QXIconButton::paintEvent(QPaintEvent*)
{
    const QXPalette& palette = qxPalette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    if (m_pressed || m_expanded || m_hover->isOn()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qxQColor(palette.accentSoft));
        painter.drawRoundedRect(area, QXMetrics::iconCorner, QXMetrics::iconCorner);
    }
    if (m_glyph) {
        const double side = QXMetrics::iconGlyphSize;
        // Centres the glyph: in a 48-pixel button the frame runs from 24 - 13 = 11 to 37.
        const QRectF frame(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
        // The caller's glyph may change pen, brush or transform; save and restore keep that inside
        // the call.
        painter.save();
        m_glyph(painter, frame, qxQColor(m_pressed ? palette.accent : palette.ink));
        painter.restore();
    }
}

