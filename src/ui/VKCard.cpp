/*
 * Stacks a header with a title and a note above a content widget, inside a painted rounded frame.
 * The constructor builds the layout once, and later title and note changes only go through
 * updateHeader(). Spare height goes either to a stretch at the bottom or to the content, as
 * setContentFills() chooses.
 */
#include "ui/VKCard.h"

#include "ui/VKLabel.h"
#include "ui/VKStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int padding = 12;
constexpr int spacing = 10;
constexpr double corner = 8;
}

VKCard::VKCard(std::optional<QString> title, std::optional<QString> note, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_titleText(std::move(title))
    , m_noteText(std::move(note))
    , m_header(new QWidget(this))
    , m_title(new VKLabel(VKStyle::headingFont(), VKGray::secondaryText, m_header))
    , m_note(new VKLabel(VKStyle::noteFont(), VKGray::tertiaryText, m_header))
    , m_content(content)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setWrapping(true);
    m_note->setElideMode(Qt::ElideRight);
    // The title takes no more than its own width and the note gets the rest, shortened with an
    // ellipsis when it does not fit.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(spacing);
    header->addWidget(m_title, 0, Qt::AlignTop);
    // The note sits on the title's first baseline.
    const int drop = QFontMetrics(VKStyle::headingFont()).ascent() - QFontMetrics(VKStyle::noteFont()).ascent();
    auto* noteBox = new QVBoxLayout;
    // With ascents of 14 and 11 the note starts 3 pixels lower. A note font with the larger ascent
    // would give a negative margin, so that becomes 0.
    noteBox->setContentsMargins(0, std::max(0, drop), 0, 0);
    noteBox->addWidget(m_note);
    // Keeps the note at the top when the title wraps onto more lines.
    noteBox->addStretch();
    header->addLayout(noteBox, 1);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(spacing);
    m_layout->addWidget(m_header);
    // A card may have no content; adding the widget to the layout makes the card its parent.
    if (m_content)
        m_layout->addWidget(m_content, 0);
    // Holds the header and content at the top. setContentFills() finds this stretch as the last
    // item, so nothing may be added after it.
    m_layout->addStretch(1);
    updateHeader();
}

void VKCard::setTitle(std::optional<QString> title)
{
    m_titleText = std::move(title);
    updateHeader();
}

void VKCard::setNote(std::optional<QString> note)
{
    m_noteText = std::move(note);
    updateHeader();
}

void VKCard::setContentFills(bool fills)
{
    if (!m_content)
        return;
    // Exactly one of the content and the bottom stretch has factor 1, so the spare height goes
    // wholly to that one.
    m_layout->setStretchFactor(m_content, fills ? 1 : 0);
    m_layout->setStretch(m_layout->count() - 1, fills ? 0 : 1);
    m_content->setSizePolicy(m_content->sizePolicy().horizontalPolicy(),
                             fills ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

void VKCard::updateHeader()
{
    // The title alone decides whether the header shows. The note sits inside it, so a note without
    // a title stays hidden, while an empty but present title keeps the header.
    m_header->setVisible(m_titleText.has_value());
    m_title->setText(m_titleText.value_or(QString()));
    m_note->setVisible(m_noteText.has_value());
    m_note->setText(m_noteText.value_or(QString()));
}

void VKCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VKStyle::gray(VKGray::cardFill, this));
    const QRectF area(rect());
    painter.drawRoundedRect(area, corner, corner);
    painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
    painter.setBrush(Qt::NoBrush);
    // Drawn after the fill, half a pixel inside, so the whole 1-pixel border falls within the
    // card.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5, corner - 0.5);
}
