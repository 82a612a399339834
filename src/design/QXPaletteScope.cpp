#include "design/QXPaletteScope.h"

#include <QCoreApplication>
#include <QWidget>

QXPaletteScope::QXPaletteScope(QWidget* root, QXPalette palette)
    : QObject(root)
    , m_root(root)
    , m_palette(palette)
{
}

void QXPaletteScope::setPalette(const QXPalette& palette)
{
    m_palette = palette;
    QList<QWidget*> widgets = m_root->findChildren<QWidget*>();
    widgets.prepend(m_root);
    for (QWidget* widget : widgets) {
        QEvent event(QXPaletteChange);
        QCoreApplication::sendEvent(widget, &event);
        widget->update();
    }
}

QXPaletteScope* QXPaletteScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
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
