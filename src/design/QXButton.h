#pragma once

#include "design/QXHover.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

// A text button drawn from the palette. `pressed` is a selected state the
// caller gives (absent counts as false), not the momentary mouse-down state.
// With a height it is exactly that high and has no vertical padding.
class QXButton final : public QAbstractButton {
    Q_OBJECT
public:
    QXButton(QString title, std::optional<bool> pressed, std::optional<double> height, std::function<void()> action,
             QWidget* parent = nullptr);

    bool isPressed() const { return m_pressed.value_or(false); }
    void setPressed(std::optional<bool> pressed);
    bool isHovered() const { return m_hover->isOn(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<bool> m_pressed;
    std::optional<double> m_height;
    QXHover* const m_hover = new QXHover(this);
};
