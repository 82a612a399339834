/*
 * Stacks the label over the caller's content; the trailing stretch takes spare height, so both
 * stay at the top.
 */
#include "design/QXGroup.h"

#include "design/QXEyebrow.h"
#include "design/QXMetrics.h"

#include <QVBoxLayout>

QXGroup::QXGroup(QString title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_eyebrow(new QXEyebrow(std::move(title), this))
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QXMetrics::groupSpacing));
    layout->addWidget(m_eyebrow, 0, Qt::AlignLeft);
    // Adding the content makes the group its parent, and so its owner.
    layout->addWidget(m_content, 0, Qt::AlignLeft);
    layout->addStretch(1);
}
