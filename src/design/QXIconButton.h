#pragma once

#include "design/QXHover.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

// A 48-pixel square button around a glyph that the caller paints in the
// colour it is given: accent when pressed, ink otherwise.
class QXIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    QXIconButton(bool pressed, bool expanded, std::function<void()> action, Glyph glyph, QWidget* parent = nullptr);

    void setPressed(bool pressed);
    void setExpanded(bool expanded);
    bool isPressed() const { return m_pressed; }
    bool isExpanded() const { return m_expanded; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed;
    bool m_expanded;
    Glyph m_glyph;
    QXHover* const m_hover = new QXHover(this);
};
