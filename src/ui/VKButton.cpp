/*
 * Sizes and paints a button from a list of faces, of which one is shown at a time. The size comes
 * from the widest face and the painting from the shown one, both through faceWidth(). Colours
 * follow isProminent(), which depends on the checked state for a switch and on a stored flag
 * otherwise. Changes to the faces are also announced to assistive technology, which reads the
 * shown text.
 */
#include "ui/VKButton.h"

#include "design/QXPaletteScope.h"
#include "ui/VKAccessible.h"
#include "ui/VKStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double faceHeight = 30;
constexpr double padding = 12;
constexpr double corner = 6;
}

VKButton::VKButton(VKButtonFace face, QWidget* parent)
    : QAbstractButton(parent)
    , m_faces { std::move(face) }
    , m_font(VKStyle::bodyFont())
    , m_symbolSize(16)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(int(faceHeight));
    // The checked state decides a switch's colours, so toggling has to repaint it.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    // An on switch is also selected.
    connect(this, &QAbstractButton::toggled, this, [this] {
        QAccessible::State selected;
        selected.selected = true;
        VKAccessible::stateChanged(this, selected);
    });
}

void VKButton::setFaces(QList<VKButtonFace> faces)
{
    // An empty list is refused, so there is always a face to show; face() and the clamp in
    // showFace() depend on it.
    if (faces.isEmpty())
        return;
    m_faces = std::move(faces);
    // Keeps the shown index if it still exists. With index 2 shown and two new faces, it becomes
    // 1.
    m_shown = std::min(m_shown, int(m_faces.size()) - 1);
    updateGeometry();
    update();
    VKAccessible::nameChanged(this);
}

void VKButton::showFace(int index)
{
    // Out-of-range indexes go to the nearest face: of two faces, 5 shows the second and -1 the
    // first.
    const int shown = std::clamp(index, 0, int(m_faces.size()) - 1);
    if (shown == m_shown)
        return;
    m_shown = shown;
    // A repaint is enough, as the size already allows for every face.
    update();
    VKAccessible::nameChanged(this);
}

void VKButton::setProminent(bool prominent)
{
    m_prominent = prominent;
    update();
}

void VKButton::setFill(bool fill)
{
    // Only the width can stretch; the height stays fixed.
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VKButton::setLabelFont(QFont font, double symbolSize, double spacing, bool boldSymbol)
{
    m_font = std::move(font);
    m_symbolSize = symbolSize;
    m_spacing = spacing;
    m_boldSymbol = boldSymbol;
    updateGeometry();
    update();
}

bool VKButton::isProminent() const
{
    // A checkable button ignores the flag from setProminent().
    return isCheckable() ? isChecked() : m_prominent;
}

double VKButton::faceWidth(const VKButtonFace& face) const
{
    double width = 0;
    if (face.symbol)
        width += vkSymbolWidth(*face.symbol, m_symbolSize);
    // The gap counts only between a symbol and a text. A symbol 16 wide, a gap of 6 and a text of
    // 50 give 72; the text alone gives 50.
    if (!face.text.isEmpty())
        width += (face.symbol ? m_spacing : 0) + QFontMetricsF(m_font).horizontalAdvance(face.text);
    return width;
}

QSize VKButton::sizeHint() const
{
    double widest = 0;
    for (const VKButtonFace& face : m_faces)
        widest = std::max(widest, faceWidth(face));
    // Rounded up so that the text is not cut: a widest face of 40.3 plus 12 on each side is 64.3,
    // giving 65.
    return { int(std::ceil(widest + 2 * padding)), int(faceHeight) };
}

QColor VKButton::fillColor() const
{
    const QColor base = isProminent() ? qxQColor(qxPalette(this).accentFill) : VKStyle::gray(VKGray::controlFill, this);
    return isDown() ? VKStyle::darkened(base, 0.08) : base;
}

QColor VKButton::labelColor() const
{
    return isProminent() ? VKStyle::onProminent() : VKStyle::gray(VKGray::primaryText, this);
}

void VKButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(VKStyle::enabledOpacity(this));
    const QRectF area(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, corner, corner);
    painter.fillPath(shape, fillColor());
    if (!isProminent()) {
        painter.setPen(QPen(VKStyle::gray(VKGray::cardStroke, this), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel line is centred on its path, so the path lies half a pixel inside. The line
        // then fills the outermost pixel row instead of being half cut off, and the smaller radius
        // keeps its curve parallel to the edge.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5, corner - 0.5);
    }

    const VKButtonFace& shown = face();
    const QColor color = labelColor();
    // Centres the shown face, which may be narrower than the button: 72 in a width of 100 starts
    // at 14.
    double x = (area.width() - faceWidth(shown)) / 2;
    if (shown.symbol) {
        const double w = vkSymbolWidth(*shown.symbol, m_symbolSize);
        vkPaintSymbol(painter, *shown.symbol, QRectF(x, 0, w, area.height()), m_symbolSize, color, m_boldSymbol);
        x += w + m_spacing;
    }
    if (!shown.text.isEmpty()) {
        painter.setFont(m_font);
        painter.setPen(color);
        painter.drawText(QRectF(x, 0, area.width() - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         shown.text);
    }
}
