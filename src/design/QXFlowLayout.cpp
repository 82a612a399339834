/*
 * Arranges layout items in wrapped lines. lines() gathers the size hints of the items that are not
 * empty and passes them to qxFlowLines, which decides the breaks. Measuring and setGeometry both
 * go through it, so the height reported for a width matches the placement at that width. Nothing
 * is cached, and the layout owns its items until takeAt hands them over.
 */
#include "design/QXFlowLayout.h"

#include <QWidget>

#include <cmath>

std::vector<QXFlowLine> qxFlowLines(std::span<const QSizeF> sizes, double maxWidth, double hSpacing)
{
    std::vector<QXFlowLine> lines;
    QXFlowLine current;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // The first item of a line is not tested, so an item that is too wide still gets placed.
        // With widths 40, 50 and 30, spacing 10 and maxWidth 100, the first two fill exactly 100
        // and the third starts a new line.
        if (!current.items.empty() && current.width + hSpacing + size.width() > maxWidth) {
            lines.push_back(std::move(current));
            // Replaces the whole line, because moving from it leaves the old width and height in
            // place.
            current = QXFlowLine { { { int(i), size } }, size.width(), size.height() };
            continue;
        }
        current.width = current.items.empty() ? size.width() : current.width + hSpacing + size.width();
        current.height = std::max(current.height, size.height());
        current.items.emplace_back(int(i), size);
    }
    if (!current.items.empty())
        lines.push_back(std::move(current));
    return lines;
}

QSizeF qxFlowSize(const std::vector<QXFlowLine>& lines, double vSpacing)
{
    if (lines.empty())
        return { 0, 0 };
    double width = 0;
    // Gaps lie only between lines, so three lines have two. The check for empty above keeps this
    // unsigned subtraction from wrapping.
    double height = vSpacing * double(lines.size() - 1);
    for (const QXFlowLine& line : lines) {
        width = std::max(width, line.width);
        height += line.height;
    }
    return { width, height };
}

QXFlowLayout::QXFlowLayout(double hSpacing, double vSpacing, QWidget* parent)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QXFlowLayout::~QXFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void QXFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int QXFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* QXFlowLayout::itemAt(int index) const
{
    // An index out of range gives null, which is how Qt's loops over a layout find the end.
    return m_items.value(index);
}

QLayoutItem* QXFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

std::vector<QXFlowLine> QXFlowLayout::lines(double maxWidth, std::vector<QLayoutItem*>* shown) const
{
    std::vector<QSizeF> sizes;
    std::vector<QLayoutItem*> items;
    for (QLayoutItem* item : m_items) {
        // Skipping shifts the numbering: the indices in a QXFlowLine refer to this filtered list,
        // not to m_items, which is why setGeometry asks for shown.
        if (item->isEmpty())
            continue;
        items.push_back(item);
        sizes.emplace_back(item->sizeHint());
    }
    if (shown)
        *shown = std::move(items);
    return qxFlowLines(sizes, maxWidth, m_hSpacing);
}

namespace {
int ceilToInt(double v)
{
    return int(std::ceil(v));
}
}

int QXFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const double inner = width - m.left() - m.right();
    return ceilToInt(qxFlowSize(lines(inner), m_vSpacing).height()) + m.top() + m.bottom();
}

QSize QXFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    // With infinite width no line breaks, so the ideal size is that of all items side by side.
    const QSizeF size = qxFlowSize(lines(std::numeric_limits<double>::infinity()), m_vSpacing);
    return QSize(ceilToInt(size.width()), ceilToInt(size.height())).grownBy(m);
}

QSize QXFlowLayout::minimumSize() const
{
    // The narrowest the layout can be is its widest item, alone on a line.
    int width = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    }
    const QMargins m = contentsMargins();
    // heightForWidth subtracts the margins itself, so it must be given the width that includes
    // them.
    return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

void QXFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> shown;
    const std::vector<QXFlowLine> flow = lines(area.width(), &shown);
    double y = area.top();
    for (const QXFlowLine& line : flow) {
        double x = area.left();
        for (const auto& [index, size] : line.items) {
            // Centres the item in its line: height 20 in a line of 30 starts 5 lower.
            const double top = y + (line.height - size.height()) / 2;
            // Only the placed position is rounded; x and y stay fractional, so rounding errors do
            // not add up along the flow.
            shown[size_t(index)]->setGeometry(QRect(QPoint(int(std::lround(x)), int(std::lround(top))), size.toSize()));
            x += size.width() + m_hSpacing;
        }
        y += line.height + m_vSpacing;
    }
}
