/*
 * Derives light or dark from the application palette's window colour and reports changes. The
 * constructor caches the first reading and installs an event filter on the application; a later
 * palette change emits the signal only if the scheme differs from the cached one.
 */
#include "design/QXColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
QXColorScheme applicationScheme()
{
    return QXSystemColorScheme::fromWindowLightness(QGuiApplication::palette().window().color().lightness());
}
}

QXSystemColorScheme::QXSystemColorScheme(QObject* parent)
    : QXColorSchemeSource(parent)
    , m_scheme(applicationScheme())
{
    if (qApp)
        qApp->installEventFilter(this);
}

QXColorScheme QXSystemColorScheme::colorScheme() const
{
    return m_scheme;
}

QXColorScheme QXSystemColorScheme::fromWindowLightness(int lightness)
{
    // Lightness runs from 0 to 255, so 127 is dark and 128 is light.
    return lightness < 128 ? QXColorScheme::dark : QXColorScheme::light;
}

bool QXSystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const QXColorScheme scheme = applicationScheme();
        if (scheme != m_scheme) {
            // Stored before the signal, so that a slot calling colorScheme() reads the new value.
            m_scheme = scheme;
            emit colorSchemeChanged();
        }
    }
    return QXColorSchemeSource::eventFilter(watched, event);
}
