#pragma once

#include "design/QXColorScheme.h"
#include "design/QXPalette.h"

#include <QObject>
#include <QString>

#include <optional>

class Defaults;

// The user's accent hue, accent saturation and chosen theme: loaded from the
// user defaults, changed live by the hue wheel, written back on purpose only.
// Lives on the GUI thread.
class QXHueStore final : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultHue = 1.0 / 30;
    static constexpr double defaultSat = 1;

    QXHueStore(const QString& prefix, Defaults& defaults, QObject* parent = nullptr);

    double hue() const { return m_hue; }
    double sat() const { return m_sat; }
    std::optional<QXThemeMode> storedTheme() const { return m_storedTheme; }

    QString hueKey() const { return m_hueKey; }
    QString satKey() const { return m_satKey; }
    QString themeKey() const { return m_themeKey; }

    // Wraps the hue into [0, 1) and keeps the saturation within 0...2; only
    // the values that changed are assigned. Writes nothing.
    void set(double hue, double sat);
    void persist();
    // Always writes the theme, even when it is already the stored one.
    void setTheme(QXThemeMode theme);

    QXThemeMode effectiveTheme(QXColorScheme scheme) const;
    QXPalette palette(QXColorScheme scheme) const;

signals:
    // Emitted just before any of hue, sat or storedTheme is assigned.
    void willChange();
    void hueChanged();
    void satChanged();
    void storedThemeChanged();

private:
    Defaults& m_defaults;
    QString m_hueKey;
    QString m_satKey;
    QString m_themeKey;
    double m_hue = defaultHue;
    double m_sat = defaultSat;
    std::optional<QXThemeMode> m_storedTheme;
};
