/*
 * Turns the widget's enter and leave events into a flag and a repaint request, then hands each
 * event to the base filter, which lets it through.
 */
#include "design/QXHover.h"

#include <QEvent>
#include <QWidget>

QXHover::QXHover(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
}

bool QXHover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Enter)
            set(true);
        else if (event->type() == QEvent::Leave)
            set(false);
    }
    return QObject::eventFilter(watched, event);
}

void QXHover::set(bool on)
{
    m_on = on;
    m_widget->update();
}
