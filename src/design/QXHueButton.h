#pragma once

#include "design/QXHover.h"

#include <QAbstractButton>

class QXBoolBinding;
class QXHueIcon;
class QXHueStore;

// The record bar's button that opens and closes the hue wheel; it shows a
// miniature ring of the current hue and saturation.
class QXHueButton final : public QAbstractButton {
    Q_OBJECT
public:
    QXHueButton(QXHueStore& store, QXBoolBinding& isOpen, QWidget* parent = nullptr);

    QXHueIcon* icon() const { return m_icon; }
    bool isHovered() const { return m_hover->isOn(); }
    bool isOpen() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QXHueStore& m_store;
    QXBoolBinding& m_isOpen;
    QXHueIcon* m_icon;
    QXHover* const m_hover = new QXHover(this);
};
