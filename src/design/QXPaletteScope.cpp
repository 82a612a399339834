/*
 * Finds the palette for a widget by walking up its parents, and tells a whole subtree when that
 * palette changes. A scope is a QObject child of its root, which is how the walk finds it.
 */
#include "design/QXPaletteScope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

QXPaletteScope::QXPaletteScope(QWidget* root, QXPalette palette)
    : QObject(root)
    , m_root(root)
    , m_palette(palette)
{
}

void QXPaletteScope::setPalette(const QXPalette& palette)
{
    // Stored before any event goes out, so a handler that calls qxPalette already gets the new
    // colours.
    m_palette = palette;
    // A handler may delete widgets of the tree; those are skipped.
    QList<QPointer<QWidget>> widgets { m_root };
    for (QWidget* widget : m_root->findChildren<QWidget*>())
        widgets.append(widget);
    for (const QPointer<QWidget>& widget : widgets) {
        if (!widget)
            continue;
        QEvent event(QXPaletteChange);
        QCoreApplication::sendEvent(widget, &event);
        widget->update();
    }
}

QXPaletteScope* QXPaletteScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Direct children only: a recursive search would also find scopes that belong to widgets
        // further down.
        if (auto* scope = w->findChild<QXPaletteScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

const QXPalette& qxPalette(const QWidget* widget)
{
    if (const QXPaletteScope* scope = QXPaletteScope::of(widget))
        return scope->palette();
    return QXPaletteKey::defaultValue();
}
