/*
 * Shows plain text that may be cut to fit while keeping the whole string beside it. setFullText()
 * stores the string, and updateShown() derives the label's text from it, again on each resize when
 * an elide mode is set. Since the label then holds only the cut form, the menu, the Copy key and
 * the mouse selection are each overridden to hand out the stored string instead. Colours are taken
 * from the palette scope the widget sits in and refreshed through event().
 */
#include "ui/VKSelectableText.h"

#include "design/QXPaletteScope.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

VKSelectableText::VKSelectableText(QFont font, VKGray gray, std::optional<Qt::TextElideMode> elide, QWidget* parent)
    : QLabel(parent)
    , m_gray(gray)
    , m_elide(elide)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(!elide);
    // Ignored lets the layout alone decide the width, so the cut text never feeds back into the
    // space it is cut for.
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Expanding, QSizePolicy::Preferred);
    followPalette();
}

void VKSelectableText::setFullText(const QString& text)
{
    m_full = text;
    // Read whole, also while it is shown cut.
    setAccessibleName(text);
    updateShown();
}

QSize VKSelectableText::minimumSizeHint() const
{
    // With no minimum width the label can shrink below the text it shows now and be cut further.
    if (m_elide)
        return { 0, QLabel::minimumSizeHint().height() };
    return QLabel::minimumSizeHint();
}

void VKSelectableText::updateShown()
{
    const QString shown = m_elide ? QFontMetrics(font()).elidedText(m_full, *m_elide, width()) : m_full;
    // New text drops the user's selection, so a resize that leaves the cut as it was must not set
    // it again.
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
    // A new parent can bring another palette scope, hence another theme.
    if (event->type() == QXPaletteChange || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followPalette();
    return QLabel::event(event);
}

void VKSelectableText::copySelection() const
{
    // With nothing selected the clipboard keeps its content.
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(isElided() ? m_full : selectedText());
}

void VKSelectableText::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isElided()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    // The standard menu would copy the cut text; these are its own two entries.
    QMenu menu(this);
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                   &VKSelectableText::copySelection);
    copy->setEnabled(hasSelectedText());
    // Selection positions count in the shown text, which can be shorter than the full one.
    menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                   [this] { setSelection(0, int(text().size())); });
    menu.exec(event->globalPos());
}

void VKSelectableText::keyPressEvent(QKeyEvent* event)
{
    // The label's own Copy key would copy the cut text.
    if (isElided() && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void VKSelectableText::mouseReleaseEvent(QMouseEvent* event)
{
    // The label finishes the selection first; the whole text then replaces what it put there.
    QLabel::mouseReleaseEvent(event);
    // The X11 selection, pasted with the middle button, gets the whole text too.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (isElided() && hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(m_full, QClipboard::Selection);
}

void VKSelectableText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_elide)
        updateShown();
}
