#include "ui/VKSelectableText.h"

#include "design/QXPaletteScope.h"

#include <QFontMetrics>

VKSelectableText::VKSelectableText(QFont font, VKGray gray, std::optional<Qt::TextElideMode> elide, QWidget* parent)
    : QLabel(parent)
    , m_gray(gray)
    , m_elide(elide)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(!elide);
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Expanding, QSizePolicy::Preferred);
    followPalette();
}

void VKSelectableText::setFullText(const QString& text)
{
    m_full = text;
    updateShown();
}

QSize VKSelectableText::minimumSizeHint() const
{
    if (m_elide)
        return { 0, QLabel::minimumSizeHint().height() };
    return QLabel::minimumSizeHint();
}

void VKSelectableText::updateShown()
{
    const QString shown = m_elide ? QFontMetrics(font()).elidedText(m_full, *m_elide, width()) : m_full;
    if (shown != text())
        setText(shown);
}

void VKSelectableText::followPalette()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, VKStyle::gray(m_gray, this));
    p.setColor(QPalette::Text, VKStyle::gray(m_gray, this));
    VKStyle::tintSelection(p, this);
    setPalette(p);
}

bool VKSelectableText::event(QEvent* event)
{
    if (event->type() == QXPaletteChange || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followPalette();
    return QLabel::event(event);
}

void VKSelectableText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_elide)
        updateShown();
}
