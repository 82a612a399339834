/*
 * Shows a text that gives way to a QPlainTextEdit while the shared VKEditingKey holds its key.
 * Starting and ending an edit both go through that key: its signal makes each connected text open
 * or close its own field to match. Setting one text's key therefore also closes the field of
 * another and commits its draft. Closing hands the draft to onCommit unless Escape was pressed.
 * The key object is held by reference, so it must outlive the texts that use it.
 */
#include "ui/VKEditableText.h"

#include "design/QXPaletteScope.h"
#include "ui/VKAccessible.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {
constexpr int padH = 5;
constexpr int padV = 2;
constexpr double corner = 5;
}

void VKEditingKey::setValue(std::optional<QString> value)
{
    if (value == m_value)
        return;
    // Stored before the signal goes out, because the slots read the value back through isEditing.
    m_value = std::move(value);
    emit changed();
}

VKEditableText::VKEditableText(QString key, VKEditingKey& editingKey, double size, VKGray color, QString placeholder,
                               std::function<void(QString)> onCommit, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_editingKey(editingKey)
    , m_size(size)
    , m_color(color)
    , m_placeholder(std::move(placeholder))
    , m_onCommit(std::move(onCommit))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    connect(&m_editingKey, &VKEditingKey::changed, this, &VKEditableText::followEditingKey);
    // No signal comes for a key that is already set, so a text built while its own key is the
    // current one opens its field here.
    followEditingKey();
}

// No commit from here: by now the owner of onCommit may be half destroyed. Whoever
// removes a text while it is edited ends the edit first.
VKEditableText::~VKEditableText() = default;

QFont VKEditableText::font() const
{
    return VKStyle::systemFont(m_size);
}

// Leaves an open field alone: the user's draft stays as typed, and closeField decides between it
// and the new text.
void VKEditableText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
    VKAccessible::nameChanged(this);
}

void VKEditableText::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    update();
    VKAccessible::nameChanged(this);
}

bool VKEditableText::isEditing() const
{
    return m_editingKey.value() && *m_editingKey.value() == m_key;
}

QString VKEditableText::shownText() const
{
    return m_text.isEmpty() ? m_placeholder : m_text;
}

QColor VKEditableText::shownColor() const
{
    return VKStyle::gray(m_text.isEmpty() ? VKGray::tertiaryText : m_color, this);
}

int VKEditableText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // While the field is open the draft is measured instead of the stored text, so the widget
    // grows as the user types.
    const QString measured = m_field ? m_field->toPlainText() : shownText();
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width - 2 * padH), 1e6),
                                               Qt::TextWordWrap | Qt::AlignLeft, measured.isEmpty() ? QStringLiteral(" ") : measured);
    // The field needs a little room for its cursor line.
    return int(std::ceil(std::max(bounds.height(), metrics.height()))) + 2 * padV + (m_field ? 4 : 0);
}

QSize VKEditableText::sizeHint() const
{
    return { 200, heightForWidth(width() > 0 ? width() : 200) };
}

QSize VKEditableText::minimumSizeHint() const
{
    return { 40, int(std::ceil(QFontMetricsF(font()).height())) + 2 * padV };
}

void VKEditableText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_field) {
        painter.setPen(QPen(qxQColor(qxPalette(this).accentFill), 1.5));
        painter.setBrush(VKStyle::gray(VKGray::controlFill, this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), corner, corner);
        return;
    }
    if (m_hover->isOn()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VKStyle::gray(VKGray::controlFill, this));
        painter.drawRoundedRect(QRectF(rect()), corner, corner);
    }
    painter.setFont(font());
    painter.setPen(shownColor());
    painter.drawText(QRectF(rect()).adjusted(padH, padV, -padH, -padV), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     shownText());
}

void VKEditableText::mousePressEvent(QMouseEvent* event)
{
    // A press that reaches the widget while the field is open does not start a second edit.
    if (m_field) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    startEditing();
}

void VKEditableText::startEditing()
{
    m_hover->clear();
    // The slots run before this returns, so the field is open by then. They run in the order the
    // texts were connected, so another text's field may close, and commit, after this one has
    // opened.
    m_editingKey.setValue(m_key);
}

// Compares the wanted state with the present one, so a signal about other texts changes nothing
// here.
void VKEditableText::followEditingKey()
{
    if (isEditing() && !m_field)
        openField();
    else if (!isEditing() && m_field)
        closeField();
}

void VKEditableText::openField()
{
    m_cancelled = false;
    // Kept so that closeField can tell an untouched draft from an edited one.
    m_openedWith = m_text;
    m_field = new QPlainTextEdit(this);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setFont(font());
    // Filled with the text itself and not with the placeholder, so an empty text opens an empty
    // field.
    m_field->setPlainText(m_text);
    m_field->document()->setDocumentMargin(0);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                               .arg(VKStyle::gray(VKGray::primaryText, this).name()));
    m_field->viewport()->setAutoFillBackground(false);
    tintField();
    // The field stands in for the line: a screen reader names it as it named the line.
    m_field->setAccessibleName(accessibleName().isEmpty() ? shownText() : accessibleName());
    m_field->setAccessibleDescription(accessibleDescription());
    m_field->installEventFilter(this);
    m_field->moveCursor(QTextCursor::End);
    // Connected after the field is filled, so only later edits arrive through the signal; the
    // direct call below does the first fit.
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &VKEditableText::fitField);
    fitField();
    m_field->show();
    update();
    // Focus on the next turn, once the field is laid out.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::MouseFocusReason); });
}

void VKEditableText::closeField()
{
    // The member is cleared first, so anything that runs while the field is being taken down
    // already sees the widget as not editing, and the height is measured from the shown text
    // again.
    QPlainTextEdit* field = m_field;
    m_field = nullptr;
    // A text that changed while the field was open (a late translation) is not
    // overwritten by a draft the user never touched: that hands on the text as
    // it now is, which the model takes as unchanged.
    const QString typed = field->toPlainText();
    // If the field opened with "A" and the text has since become "B", an untouched field hands on
    // "B", while a typed "C" hands on "C".
    const QString draft = typed == m_openedWith ? m_text : typed;
    const bool cancelled = m_cancelled;
    m_cancelled = false;
    // Hiding a focused field makes it lose focus; with the filter gone that does not count as
    // another end of the edit.
    field->removeEventFilter(this);
    field->hide();
    // Deleted later because closing can start inside the field's own key event, handled in
    // eventFilter, and the field must survive until that event is done.
    field->deleteLater();
    updateGeometry();
    update();
    // Runs last, with the field detached and the flag reset, so a callback that sets the text or
    // starts another edit finds settled state.
    if (!cancelled && m_onCommit)
        m_onCommit(draft);
}

void VKEditableText::fitField()
{
    if (!m_field)
        return;
    // The 2 extra pixels above and below are the 4 that heightForWidth adds for an open field: a
    // height of 25 leaves 25 - 8 = 17 for the line.
    m_field->setGeometry(rect().adjusted(padH, padV + 2, -padH, -padV - 2));
    updateGeometry();
}

void VKEditableText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitField();
}

void VKEditableText::tintField()
{
    QPalette palette = m_field->palette();
    VKStyle::tintSelection(palette, this);
    m_field->setPalette(palette);
}

bool VKEditableText::event(QEvent* event)
{
    // The field holds a tinted copy of the palette, so it has to be tinted again when the colours
    // change.
    if (event->type() == QXPaletteChange && m_field)
        tintField();
    return QWidget::event(event);
}

bool VKEditableText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Shift with Return passes through to the field and breaks the line; without Shift the
            // key is swallowed and ends the edit.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
                m_editingKey.setValue(std::nullopt);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Set before the key is cleared, because closeField runs within that call and
                // reads the flag.
                m_cancelled = true;
                m_editingKey.setValue(std::nullopt);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Losing focus ends the edit, unless the window itself went to the background.
            auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() != Qt::ActiveWindowFocusReason && focus->reason() != Qt::PopupFocusReason && isEditing())
                QTimer::singleShot(0, this, [this] {
                    // Checked again a turn later: by then the focus may be back in the field or
                    // the edit may have ended another way.
                    if (m_field && isEditing() && !m_field->hasFocus())
                        m_editingKey.setValue(std::nullopt);
                });
        }
    }
    return QWidget::eventFilter(watched, event);
}
