/*
 * Hands its widgets to a flow layout and reports a height that depends on width, since a narrower
 * row wraps into more lines.
 */
#include "design/QXRow.h"

#include "design/QXFlowLayout.h"
#include "design/QXMetrics.h"

QXRow::QXRow(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QXFlowLayout(QXMetrics::rowSpacingH, QXMetrics::rowSpacingV, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QXRow::addWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}
