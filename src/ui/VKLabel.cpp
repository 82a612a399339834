/*
 * Measures and paints a single text directly with QPainter. The setters store a value and ask for
 * a repaint, a new layout or both, depending on what the value affects. The colour is a function
 * called at each paint, so it can follow the widget's current colours without being set again. The
 * size methods and the painting must treat wrapping, eliding and tabular digits alike, or the text
 * will not fit the space it asked for.
 */
#include "ui/VKLabel.h"

#include "ui/VKAccessible.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr int wrappingWidth = 240;
}

VKLabel::VKLabel(QFont font, ColorFn color, QWidget* parent)
    : QWidget(parent)
    , m_font(std::move(font))
    , m_color(std::move(color))
{
    // Clicks and hovering go to the widget underneath, so a label does not block a clickable
    // parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

VKLabel::VKLabel(QFont font, VKGray gray, QWidget* parent)
    : VKLabel(std::move(font), grayFn(gray), parent)
{
}

VKLabel::ColorFn VKLabel::grayFn(VKGray gray)
{
    return [gray](const QWidget* widget) { return VKStyle::gray(gray, widget); };
}

void VKLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
    VKAccessible::nameChanged(this);
}

void VKLabel::setColor(ColorFn color)
{
    m_color = std::move(color);
    update();
}

void VKLabel::setFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void VKLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    updateGeometry();
    update();
}

void VKLabel::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    // Keeps the flag in the size policy equal to what hasHeightForWidth reports.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrapping);
    setSizePolicy(policy);
    updateGeometry();
}

void VKLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void VKLabel::setTabularDigits(bool tabular)
{
    m_tabular = tabular;
    updateGeometry();
    update();
}

QString VKLabel::shownText() const
{
    // Without eliding the whole text is returned, even where it is wider than the label.
    if (m_elide == Qt::ElideNone)
        return m_text;
    return QFontMetricsF(m_font).elidedText(m_text, m_elide, contentsRect().width());
}

QSize VKLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const QMargins margins = contentsMargins();
    const int across = margins.left() + margins.right();
    const int oneLine = int(std::ceil(m_tabular ? VKStyle::tabularWidth(m_font, m_text) : metrics.horizontalAdvance(m_text)));
    if (m_wrapping) {
        // A wrapping text asks for no more than a modest width and wraps within what it gets.
        const int width = std::min(oneLine, wrappingWidth) + across;
        // A text 500 wide with side margins of 10 asks for 240 + 20 = 260, and its height is that
        // of the text wrapped within 240.
        return { width, heightForWidth(width) };
    }
    return { oneLine + across, int(std::ceil(metrics.height())) + margins.top() + margins.bottom() };
}

QSize VKLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const QMargins margins = contentsMargins();
    const int height = int(std::ceil(metrics.height())) + margins.top() + margins.bottom();
    // Tested before wrapping, because an elide mode keeps the text on one line; such a label can
    // shrink to the width of the ellipsis.
    if (m_elide != Qt::ElideNone)
        return { int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) + margins.left() + margins.right(), height };
    // A wrapping label may be squeezed to any width, with one line as its least height.
    if (m_wrapping)
        return { 0, height };
    return sizeHint();
}

int VKLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(m_font);
    const QMargins margins = contentsMargins();
    // At least 1, so a label narrower than its margins still measures against a valid width.
    const int inner = std::max(1, width - margins.left() - margins.right());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    // Never less than one line, so an empty label keeps its height.
    return std::max(int(std::ceil(metrics.height())), int(std::ceil(bounds.height()))) + margins.top() + margins.bottom();
}

void VKLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color(this));
    const QRectF area(contentsRect());
    // Tabular digits win over wrapping and eliding, and wrapping applies only without an elide
    // mode.
    if (m_tabular)
        VKStyle::drawTabular(painter, area, m_alignment, m_text);
    else if (m_wrapping && m_elide == Qt::ElideNone)
        painter.drawText(area, int(m_alignment) | Qt::TextWordWrap, m_text);
    else
        painter.drawText(area, int(m_alignment) | Qt::TextSingleLine, shownText());
}
