/*
 * Toggles a shared open flag on click and mirrors the hue store in a child icon. The button keeps
 * no copy of either state: the click writes to the binding, and the binding's change signal brings
 * the repaint and the accessibility notice, so a change made elsewhere has the same effect.
 */
#include "design/QXHueButton.h"

#include "design/QXBoolBinding.h"
#include "design/QXHueIcon.h"
#include "design/QXHueStore.h"
#include "design/QXHueWheelMetrics.h"
#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"

#include <QAccessible>
#include <QPainter>

QXHueButton::QXHueButton(QXHueStore& store, QXBoolBinding& isOpen, QWidget* parent)
    : QAbstractButton(parent)
    , m_store(store)
    , m_isOpen(isOpen)
    , m_icon(new QXHueIcon(store.hue(), store.sat(), this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    const int inset = int((QXMetrics::iconButtonSize - QXHueWheelMetrics::iconSide) / 2);
    m_icon->move(inset, inset);
    // One slot serves both signals, since the icon takes hue and saturation as a pair.
    auto follow = [this] { m_icon->setHueSat(m_store.hue(), m_store.sat()); };
    connect(&store, &QXHueStore::hueChanged, this, follow);
    connect(&store, &QXHueStore::satChanged, this, follow);
    connect(&isOpen, &QXBoolBinding::valueChanged, this, [this] {
        update();
        // The event names the state that changed, not its new value, so expanded is set to true on
        // closing as well.
        QAccessible::State expanded;
        expanded.expanded = true;
        QAccessibleStateChangeEvent event(this, expanded);
        QAccessible::updateAccessibility(&event);
    });
    connect(this, &QAbstractButton::clicked, this, [this] { m_isOpen.setValue(!m_isOpen.value()); });
}

bool QXHueButton::isOpen() const
{
    return m_isOpen.value();
}

QSize QXHueButton::sizeHint() const
{
    return { int(QXMetrics::iconButtonSize), int(QXMetrics::iconButtonSize) };
}

void QXHueButton::paintEvent(QPaintEvent*)
{
    // Only the background depends on hover and open; the icon is a child widget and paints itself.
    if (!(m_hover->isOn() || m_isOpen.value()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qxQColor(qxPalette(this).accentSoft));
    painter.drawRoundedRect(QRectF(rect()), QXMetrics::iconCorner, QXMetrics::iconCorner);
}

