/*
 * Stacks the ring over the optional theme switch and keeps that switch in step with the palette. A
 * choice goes to the store, while the displayed selection is read from the palette in effect, so
 * the two meet only through the palette.
 */
#include "design/QXHueWheel.h"

#include "design/QXHueRing.h"
#include "design/QXHueStore.h"
#include "design/QXHueWheelMetrics.h"
#include "design/QXPaletteScope.h"
#include "design/QXSegmented.h"

#include <QVBoxLayout>

QXHueWheel::QXHueWheel(QXHueStore& store, bool showsTheme, QWidget* parent)
    : QWidget(parent)
    , m_ring(new QXHueRing(store, this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(int(QXHueWheelMetrics::side));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QXHueWheelMetrics::stackSpacing));
    // Holds the wheel at its layout's size hint, so its height follows whether the switch is
    // there.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    if (showsTheme) {
        using Item = QXSegmented<QXThemeMode>::Item;
        m_theme = new QXSegmented<QXThemeMode>(
            { Item { QXThemeMode::dark, QStringLiteral("DARK") }, Item { QXThemeMode::light, QStringLiteral("LIGHT") } },
            qxPalette(this).theme, QXHueWheelMetrics::themeSegmentWidth,
            [&store](const QXThemeMode& theme) { store.setTheme(theme); }, this);
        layout->addWidget(m_theme, 0, Qt::AlignHCenter);
    }
}

void QXHueWheel::followPalette()
{
    // Without the theme option the pointer stays null and there is nothing to follow.
    if (m_theme)
        m_theme->setSelection(qxPalette(this).theme);
}

bool QXHueWheel::event(QEvent* event)
{
    // The palette in effect changes with a new scope value or a new ancestor.
    if (event->type() == QXPaletteChange || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followPalette();
    return QWidget::event(event);
}
