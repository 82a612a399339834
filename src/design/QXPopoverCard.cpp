/*
 * Lays out the content inside a card and paints the card over its own blurred shadow. The widget's
 * size comes from the layout, whose margins hold both shadow room and padding; cardRect takes the
 * shadow room off again. shadow() keeps the blurred alpha image between paints, since only the
 * size affects it, while the palette is read afresh in each paint.
 */
#include "design/QXPopoverCard.h"

#include "design/QXControlPainting.h"
#include "design/QXMetrics.h"
#include "design/QXPaletteScope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

int px(double length)
{
    return int(std::lround(length));
}

// The blur reaches one blur radius beyond the shape, shifted down by the offset.
constexpr int blurReach = int(QXMetrics::popoverShadowRadius);
constexpr int shadowDown = int(QXMetrics::popoverShadowY);

// Separable Gaussian blur of an 8-bit alpha image; sigma is half the blur radius.
QImage blurred(const QImage& alpha, double sigma)
{
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double total = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[size_t(i + reach)] = std::exp(-(i * i) / (2 * sigma * sigma));
        total += kernel[size_t(i + reach)];
    }
    // With weights that sum to 1, a solid area keeps its alpha of 255 instead of growing brighter
    // or fainter.
    for (double& k : kernel)
        k /= total;

    const int w = alpha.width();
    const int h = alpha.height();
    std::vector<double> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = alpha.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int sx = x + i;
                // Pixels outside the image count as transparent, and the other weights are not
                // scaled up to make good for them.
                if (sx >= 0 && sx < w)
                    sum += kernel[size_t(i + reach)] * row[sx];
            }
            across[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    }
    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int sy = y + i;
                if (sy >= 0 && sy < h)
                    sum += kernel[size_t(i + reach)] * across[size_t(sy) * size_t(w) + size_t(x)];
            }
            row[x] = uchar(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

}

QXPopoverCard::QXPopoverCard(QXEdgeInsets padding, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // Keeps the widget at its layout's size hint, so the card follows its content when that grows
    // or shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With standardPadding the left margin is 16 + 16 = 32 and the top one 4 + 14 = 18.
    const QMargins shadowRoom = shadowMargins();
    layout->setContentsMargins(shadowRoom.left() + px(padding.leading), shadowRoom.top() + px(padding.top),
                               shadowRoom.right() + px(padding.trailing), shadowRoom.bottom() + px(padding.bottom));
    if (m_content)
        layout->addWidget(m_content);
}

QMargins QXPopoverCard::shadowMargins()
{
    // A radius of 16 and an offset of 12 give left 16, top 4, right 16, bottom 28. The max keeps
    // the top margin from going negative if the offset ever exceeds the radius.
    return { blurReach, std::max(0, blurReach - shadowDown), blurReach, blurReach + shadowDown };
}

QRect QXPopoverCard::cardRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

const QImage& QXPopoverCard::shadow()
{
    if (m_shadow.size() != size()) {
        QImage mask(size(), QImage::Format_Alpha8);
        mask.fill(0);
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(cardRect()).translated(0, shadowDown), QXMetrics::popoverCorner, QXMetrics::popoverCorner);
        // Painting must end before the mask's pixels are read.
        painter.end();
        m_shadow = blurred(mask, QXMetrics::popoverShadowRadius / 2);
    }
    return m_shadow;
}

void QXPopoverCard::paintEvent(QPaintEvent*)
{
    const QXPalette& palette = qxPalette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The alpha image tints black: colour it by drawing it as a mask.
    QImage tinted(size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, shadow());
        // SourceIn keeps the alpha already in the image and replaces only the colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), QColor(0, 0, 0));
    }
    painter.setOpacity(QXMetrics::popoverShadowOpacity);
    painter.drawImage(0, 0, tinted);
    // Without this reset the card itself would be drawn at the shadow's opacity.
    painter.setOpacity(1);

    const QRectF card(cardRect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(qxQColor(palette.rack));
    painter.drawRoundedRect(card, QXMetrics::popoverCorner, QXMetrics::popoverCorner);
    QXControlPainting::paintInsideBorder(painter, card, QXMetrics::popoverCorner, palette.line);
}
