#pragma once

#include "design/QXPalette.h"

#include <QColor>
#include <QEvent>
#include <QObject>

class QWidget;

// Gives a widget subtree its QXPalette: views read the palette of their
// nearest ancestor that holds a scope (the main window installs one). Qt's
// own QPalette has too few roles for the design's fields.
class QXPaletteScope final : public QObject {
    Q_OBJECT
public:
    // Attaches to root; the scope lives as long as root.
    explicit QXPaletteScope(QWidget* root, QXPalette palette = QXPaletteKey::defaultValue());

    const QXPalette& palette() const { return m_palette; }
    // Sends QXPaletteChange to root and every widget below it and repaints them.
    void setPalette(const QXPalette& palette);

    static QXPaletteScope* of(const QWidget* widget);

private:
    QWidget* m_root;
    QXPalette m_palette;
};

// The event a widget gets when the palette of its scope changes. A widget that
// derives state from the palette handles it; painting follows by itself.
inline const QEvent::Type QXPaletteChange = QEvent::Type(QEvent::registerEventType());

// The palette that applies to widget, or the default palette outside any scope.
const QXPalette& qxPalette(const QWidget* widget);

inline QColor qxQColor(const QXColor& color)
{
    QColor c(color.r, color.g, color.b);
    c.setAlphaF(float(color.opacity));
    return c;
}
