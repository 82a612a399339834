/*
 * Draws a row of language cells and ties it to the AppModel. A click does nothing but set the
 * model's language; the model's languageChanged signal then runs refresh, which rewrites the label
 * and tooltips and moves the mark. The cells never select themselves, so a language set elsewhere
 * shows up here in the same way.
 */
#include "ui/VKLanguageSelector.h"

#include "app/AppModel.h"
#include "design/QXPaletteScope.h"
#include "ui/VKAccessible.h"
#include "ui/VKLabel.h"
#include "ui/VKStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {
QFont cellFont()
{
    return VKStyle::systemFont(16);
}
}

VKLanguageCell::VKLanguageCell(VKLanguage language, QWidget* parent)
    : QAbstractButton(parent)
    , m_language(language)
{
    // The code is the button's text, which both sizeHint and paintEvent read; the accessible name
    // set below is what differs from it.
    setText(code(language));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(languageName(language));
}

QString VKLanguageCell::code(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return QStringLiteral("TW");
    case VKLanguage::english: return QStringLiteral("EN");
    case VKLanguage::japanese: return QStringLiteral("JP");
    }
    // Reached only by a value outside the cases above.
    return {};
}

QString VKLanguageCell::languageName(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return QStringLiteral("繁體中文");
    case VKLanguage::english: return QStringLiteral("English");
    case VKLanguage::japanese: return QStringLiteral("日本語");
    }
    return {};
}

void VKLanguageCell::setSelected(bool selected)
{
    // refresh calls this on every cell, so the test limits repaints and announcements to the cell
    // that loses the mark and the one that gains it.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    // Names the flag that changed and not its new value, so it is true for deselecting too.
    changed.selected = true;
    VKAccessible::stateChanged(this, changed);
}

QColor VKLanguageCell::background() const
{
    // Selection comes before hovering, so the selected cell looks the same under the pointer.
    if (m_selected)
        return qxQColor(qxPalette(this).accentDim);
    if (m_hover->isOn())
        return VKStyle::gray(VKGray::controlFill, this);
    return Qt::transparent;
}

QColor VKLanguageCell::ink() const
{
    return qxQColor(m_selected ? qxPalette(this).accent : qxPalette(this).inkDim);
}

QSize VKLanguageCell::sizeHint() const
{
    const QFontMetricsF metrics(cellFont());
    // Leaves 12 pixels on each side and 8 above and below: a code 30.2 wide gives 54.2, rounded up
    // to 55.
    return { int(std::ceil(metrics.horizontalAdvance(text()) + 24)), int(std::ceil(metrics.height() + 16)) };
}

void VKLanguageCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setFont(cellFont());
    painter.setPen(ink());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

VKLanguageSelector::VKLanguageSelector(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_label(new VKLabel(
          VKStyle::systemFont(14),
          [](const QWidget* widget) { return qxQColor(qxPalette(widget).inkDim); }, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_label);
    // This order is the order on screen; the texts in refresh are listed as Chinese, English,
    // Japanese instead.
    for (VKLanguage language : { VKLanguage::english, VKLanguage::japanese, VKLanguage::chinese }) {
        auto* cell = new VKLanguageCell(language, this);
        // The language is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(cell, &QAbstractButton::clicked, this, [this, language] { m_model.setLanguage(language); });
        layout->addWidget(cell);
        m_cells << cell;
    }
    connect(&m_model, &AppModel::languageChanged, this, &VKLanguageSelector::refresh);
    // Gives the label its first text and marks the current cell without waiting for a change.
    refresh();
}

void VKLanguageSelector::refresh()
{
    const VKLanguage lang = m_model.language();
    m_label->setText(VKText { QStringLiteral("語言:"), QStringLiteral("Language:"), QStringLiteral("言語:") }.in(lang));
    const QString help = VKText { QStringLiteral("切換語言"), QStringLiteral("Switch language"), QStringLiteral("言語を切り替え") }.in(lang);
    for (VKLanguageCell* cell : m_cells) {
        cell->setSelected(cell->language() == lang);
        cell->setToolTip(help);
    }
}
