#pragma once

#include "design/QXColorRules.h"

#include <QWidget>

class QXHueRing;
class QXHueStore;
template <class ID>
class QXSegmented;

// The hue ring above an optional DARK / LIGHT switch. The switch shows the
// theme of the palette in effect and stores the user's choice.
class QXHueWheel final : public QWidget {
    Q_OBJECT
public:
    QXHueWheel(QXHueStore& store, bool showsTheme, QWidget* parent = nullptr);

    QXHueRing* ring() const { return m_ring; }
    QXSegmented<QXThemeMode>* themeSwitch() const { return m_theme; }

protected:
    bool event(QEvent* event) override;

private:
    void followPalette();

    QXHueRing* m_ring;
    QXSegmented<QXThemeMode>* m_theme = nullptr;
};
