/*
 * Implements a drop-down button and the separate popup window that lists its choices. The button
 * keeps the title, the selection and the sections; each opening builds a new list from them, and
 * the list deletes itself when closed. A click on a row goes to VKPopup::select, which closes the
 * list and then calls onSelect. The button does not take over the choice by itself: its owner has
 * to set the new selection and title. New data that arrives while the list is open replaces the
 * list in place.
 */
#include "ui/VKPopup.h"

#include "design/QXPaletteScope.h"
#include "ui/VKAccessible.h"
#include "ui/VKLabel.h"
#include "ui/VKStyle.h"
#include "ui/VKSymbol.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

constexpr int rowHeight = 30;
constexpr int listPadding = 4;
constexpr int minimumListWidth = 220;
constexpr int maximumListHeight = 420;

}

VKPopupRow::VKPopupRow(QString title, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("selected", selected);
}

void VKPopupRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VKStyle::gray(VKGray::controlFill, this));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QColor ink = VKStyle::gray(VKGray::primaryText, this);
    if (m_selected)
        vkPaintSymbol(painter, VKSymbol::checkmark, QRectF(6, 0, 16, height()), 13, ink, true);
    // The column for the check mark is kept free in unselected rows too, so the titles line up.
    // They start at 6 + 16 + 6 = 28, and a row 212 wide leaves 212 - 34 = 178 for the title.
    const QRectF titleArea(6 + 16 + 6, 0, width() - 6 - 16 - 6 - 6, height());
    painter.setFont(VKStyle::bodyFont());
    painter.setPen(ink);
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(VKStyle::bodyFont()).elidedText(text(), Qt::ElideMiddle, titleArea.width()));
}

VKPopup::VKPopup(OnSelect onSelect, QWidget* parent)
    : QAbstractButton(parent)
    , m_onSelect(std::move(onSelect))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
}

VKPopup::~VKPopup()
{
    // The list is a window without a parent, so no other widget would delete it along with the
    // button.
    delete m_list;
}

// The list does not show the title, so an open one needs no rebuilding here.
void VKPopup::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    update();
    VKAccessible::nameChanged(this);
}

void VKPopup::setSelection(const std::optional<QString>& selection)
{
    // An unchanged selection leaves an open list as it is, without building it anew.
    if (selection == m_selection)
        return;
    m_selection = selection;
    rebuildList();
}

void VKPopup::setSections(QList<VKPopupSection> sections)
{
    // The sections are not compared with the old ones, so each call rebuilds an open list.
    m_sections = std::move(sections);
    rebuildList();
}

void VKPopup::setEmptyText(const QString& text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    rebuildList();
}

bool VKPopup::isOpen() const
{
    // Visibility counts as well as existence, because a closed list lives on until its deferred
    // deletion.
    return m_list && m_list->isVisible();
}

void VKPopup::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (!open) {
        m_list->close();
        return;
    }
    // Only opening is refused while disabled; a list that is already open can still be closed
    // above.
    if (!isEnabled())
        return;
    // Clears away a list that was closed but not yet deleted, so the button has one at a time.
    delete m_list;
    showList(mapToGlobal(QPoint(0, height())));
    QAccessible::State expanded;
    // Marks which flag changed, not its value, so the same state is sent for opening and for
    // closing.
    expanded.expanded = true;
    VKAccessible::stateChanged(this, expanded);
    connect(m_list, &VKPopupList::closed, this, [this, expanded] { VKAccessible::stateChanged(this, expanded); });
}

void VKPopup::rebuildList()
{
    if (!isOpen())
        return;
    // Read before the old list goes, so the new one appears at the same place and does not jump.
    const QPoint at = m_list->pos();
    // Deletion is deferred in case this call comes from one of the list's own handlers. Hiding,
    // unlike closing, does not delete the list, so it is asked for here.
    m_list->deleteLater();
    m_list->hide();
    showList(at);
}

void VKPopup::showList(QPoint at)
{
    m_list = new VKPopupList(*this, m_sections, m_selection, m_emptyText, width());
    // As a window without a parent the list sits outside the button's widget tree, so the button's
    // palette is handed to it before it is shown.
    new QXPaletteScope(m_list, qxPalette(this));
    m_list->move(at);
    // A Wayland client cannot place a window on the screen: as a popup of this
    // window the list is placed relative to it (xdg_popup), as X11 places it.
    m_list->winId();
    // The list has a window handle only after winId has created its native window. The button's
    // own window may have none yet, hence the test. The parent is set before showing, since it
    // decides the placement.
    if (QWindow* own = window()->windowHandle())
        m_list->windowHandle()->setTransientParent(own);
    m_list->show();
}

// Runs inside the clicked signal of a row. Closing the list only schedules its deletion, so the
// row still exists when the signal returns.
void VKPopup::select(const std::optional<QString>& id)
{
    // The list goes first: the owner's reaction may rebuild this popup.
    setOpen(false);
    if (m_onSelect)
        m_onSelect(id);
}

QString VKPopup::shownTitle() const
{
    const double chevron = vkSymbolWidth(VKSymbol::chevronUpDown, 13);
    // Takes off 10 pixels on each side, a gap of 6 and the chevron: a button 200 wide with a
    // chevron of 10 leaves 164 for the title. The painting uses the same sum, so the title stops
    // before the chevron.
    return QFontMetricsF(VKStyle::bodyFont()).elidedText(text(), Qt::ElideMiddle, width() - 20 - 6 - chevron);
}

QSize VKPopup::sizeHint() const
{
    const double chevron = vkSymbolWidth(VKSymbol::chevronUpDown, 13);
    const double title = QFontMetricsF(VKStyle::bodyFont()).horizontalAdvance(text());
    return { int(std::ceil(20 + title + 6 + chevron)), rowHeight };
}

QSize VKPopup::minimumSizeHint() const
{
    // Lets a layout squeeze the button well below its title, which is then elided in the middle.
    return { 60, rowHeight };
}

void VKPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(VKStyle::enabledOpacity(this));
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(VKStyle::gray(VKGray::controlFill, this));
    painter.drawRoundedRect(area, 6, 6);
    painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, with the radius reduced to match, so that the 1-pixel line lies
    // wholly within the fill.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);

    const double chevron = vkSymbolWidth(VKSymbol::chevronUpDown, 13);
    painter.setFont(VKStyle::bodyFont());
    painter.setPen(VKStyle::gray(VKGray::primaryText, this));
    painter.drawText(QRectF(10, 0, area.width() - 20 - 6 - chevron, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());
    vkPaintSymbol(painter, VKSymbol::chevronUpDown, QRectF(area.width() - 10 - chevron, 0, chevron, area.height()), 13,
                  VKStyle::gray(VKGray::secondaryText, this), true);
}

VKPopupList::VKPopupList(VKPopup& owner, const QList<VKPopupSection>& sections,
                         const std::optional<QString>& selection, const QString& emptyText, int buttonWidth)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_owner(owner)
    , m_content(new QWidget)
{
    // Closing deletes the list, so the button builds a fresh one for each opening.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    stack->setSpacing(0);

    // Stays true when there are no sections at all, so the empty text covers that case as well.
    bool allEmpty = true;
    for (const VKPopupSection& section : sections)
        allEmpty = allEmpty && section.options.isEmpty();
    if (allEmpty) {
        m_showsEmpty = true;
        auto* empty = new VKLabel(VKStyle::labelFont(), VKGray::secondaryText);
        empty->setWrapping(true);
        empty->setText(emptyText);
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 6, 10, 6);
        boxLayout->addWidget(empty);
        box->setMinimumHeight(rowHeight);
        stack->addWidget(box);
    }
    for (const VKPopupSection& section : sections) {
        // A section without options is left out together with its heading.
        if (section.options.isEmpty())
            continue;
        if (section.title) {
            auto* header = new VKLabel(VKStyle::headingFont(), VKGray::secondaryText);
            header->setText(*section.title);
            header->setFixedHeight(rowHeight);
            auto* box = new QWidget;
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(10, 0, 10, 0);
            boxLayout->addWidget(header);
            box->setFixedHeight(rowHeight);
            stack->addWidget(box);
            m_headers << *section.title;
        }
        for (const VKPopupOption& option : section.options) {
            auto* row = new VKPopupRow(option.title, option.id == selection, m_content);
            const std::optional<QString> id = option.id;
            // The handler keeps the owner and its own copy of the id, and uses neither the list
            // nor the sections. With the owner as context, the connection ends when the owner is
            // destroyed.
            connect(row, &QAbstractButton::clicked, &owner, [&owner, id] { owner.select(id); });
            stack->addWidget(row);
            m_rows << row;
        }
    }

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the rows stretch across the list.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this fill on; with it off, the colour painted in
    // paintEvent shows through.
    m_content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    const int width = std::max(minimumListWidth, buttonWidth);
    // The empty text wraps, so its height depends on the width; a list of fixed-height rows can
    // use its plain size hint.
    const int natural = stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : stack->totalSizeHint().height();
    // Three rows without a heading need 3 * 30 + 8 = 98 pixels. Twenty would need 608, so the list
    // stops at 420 and scrolls. A button 180 wide still gets a list of 220.
    setFixedSize(width, std::min(natural, maximumListHeight));
}

void VKPopupList::mousePressEvent(QMouseEvent* event)
{
    // A press on the popup's own button only closes the list: replayed to the
    // button, it would open the list again at once.
    const QPoint onOwner = m_owner.mapFromGlobal(event->globalPosition().toPoint());
    // A popup also receives presses outside itself, so both places are tested. The attribute must
    // be set before the base class handles the press, because that is what closes the popup.
    if (!rect().contains(event->position().toPoint()) && m_owner.rect().contains(onOwner))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void VKPopupList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Tied to hiding, so it is emitted however the list goes away: by a choice, a press outside or
    // a rebuild.
    emit closed();
}

void VKPopupList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VKStyle::gray(VKGray::cardFill, this));
    // Without the desktop's popover chrome, a hairline sets the list off the window.
    painter.setPen(VKStyle::gray(VKGray::cardStroke, this));
    // A 1-pixel outline reaches one pixel past the rectangle's width and height, so 220 by 98 is
    // drawn as 219 by 97 to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
