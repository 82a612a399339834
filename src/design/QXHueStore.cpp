#include "design/QXHueStore.h"

#include "platform/settings/Defaults.h"

#include <cmath>

QXHueStore::QXHueStore(const QString& prefix, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_hueKey(prefix + QStringLiteral("hue"))
    , m_satKey(prefix + QStringLiteral("sat"))
    , m_themeKey(prefix + QStringLiteral("theme"))
{
    // Only a stored number counts; a string that reads as one does not.
    if (const auto hue = defaults.number(m_hueKey); hue && std::isfinite(*hue) && *hue >= 0 && *hue <= 1)
        m_hue = *hue;
    if (const auto sat = defaults.number(m_satKey); sat && std::isfinite(*sat) && *sat >= 0 && *sat <= 2)
        m_sat = *sat;
    if (const auto theme = defaults.string(m_themeKey))
        m_storedTheme = qxThemeMode(theme->toStdString());
}

void QXHueStore::set(double hue, double sat)
{
    // A hue already within [0, 1) is kept as it is: the wrap's "+ 1" would
    // move most such hues by a rounding step, and a drag that does not move
    // would then publish a change.
    const double newHue = hue >= 0 && hue < 1 ? hue : QXHSB::wrapHue(hue);
    double newSat = sat >= 0 ? sat : 0;
    newSat = std::min(newSat, 2.0);
    // A hue that is not a number compares unequal, so it is assigned.
    if (newHue != m_hue) {
        emit willChange();
        m_hue = newHue;
        emit hueChanged();
    }
    if (newSat != m_sat) {
        emit willChange();
        m_sat = newSat;
        emit satChanged();
    }
}

void QXHueStore::persist()
{
    m_defaults.setValue(m_hueKey, m_hue);
    m_defaults.setValue(m_satKey, m_sat);
}

void QXHueStore::setTheme(QXThemeMode theme)
{
    if (m_storedTheme != theme) {
        emit willChange();
        m_storedTheme = theme;
        emit storedThemeChanged();
    }
    m_defaults.setValue(m_themeKey, QString::fromLatin1(qxRawValue(theme).data(), qsizetype(qxRawValue(theme).size())));
}

QXThemeMode QXHueStore::effectiveTheme(QXColorScheme scheme) const
{
    if (m_storedTheme)
        return *m_storedTheme;
    return scheme == QXColorScheme::light ? QXThemeMode::light : QXThemeMode::dark;
}

QXPalette QXHueStore::palette(QXColorScheme scheme) const
{
    return QXPalette(effectiveTheme(scheme), m_hue, m_sat);
}
