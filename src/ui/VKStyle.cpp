#include "ui/VKStyle.h"

#include "design/QXPaletteScope.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

const QString inter = QStringLiteral("Inter");

// Inter's tracking in pixels at a pixel size, by its designer's formula
// (-0.0223 + 0.185 e^(-0.1745 size)) em: a little open below 13, tighter above.
double interTracking(double size)
{
    return size * (-0.0223 + 0.185 * std::exp(-0.1745 * size));
}

struct GrayValues {
    double dark;
    double light;
};

GrayValues values(VKGray gray)
{
    switch (gray) {
    case VKGray::windowBackground: return { 0.08, 0.90 };
    case VKGray::cardFill: return { 0.12, 0.98 };
    case VKGray::controlFill: return { 0.18, 0.86 };
    case VKGray::cardStroke: return { 0.25, 0.74 };
    case VKGray::primaryText: return { 1.0, 0.08 };
    case VKGray::secondaryText: return { 0.62, 0.36 };
    case VKGray::tertiaryText: return { 0.46, 0.50 };
    }
    return { 0, 0 };
}

int channel(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

QColor hsb(double hue, double saturation, double brightness)
{
    const QXColor c = QXHSB::color(hue, saturation, brightness);
    return QColor(c.r, c.g, c.b);
}

}

QColor VKStyle::gray(VKGray gray, QXThemeMode theme)
{
    const GrayValues v = values(gray);
    const int k = channel(theme == QXThemeMode::dark ? v.dark : v.light);
    return QColor(k, k, k);
}

QColor VKStyle::gray(VKGray gray, const QWidget* widget)
{
    return VKStyle::gray(gray, qxPalette(widget).theme);
}

QColor VKStyle::alertRed()
{
    return hsb(0, 0.6, 0.9);
}

QColor VKStyle::warnAmber()
{
    return hsb(0.12, 0.6, 0.95);
}

QColor VKStyle::onProminent()
{
    const int k = channel(0.08);
    return QColor(k, k, k);
}

QString VKStyle::interfaceFamily()
{
    // Inter (Debian's fonts-inter, found through fontconfig) has the widths the
    // window's fixed label columns were drawn for; the desktop's face is wider.
    static const QString family = QFontDatabase::hasFamily(inter) ? inter : QApplication::font().family();
    return family;
}

QFont VKStyle::systemFont(double size, QFont::Weight weight, bool italic)
{
    QFont font = QApplication::font();
    font.setFamily(interfaceFamily());
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(weight);
    font.setItalic(italic);
    // Inter is drawn with the tracking its designer gives for each size, as a
    // system face is; without it text sizes run about 1 % wide.
    if (font.family() == inter)
        font.setLetterSpacing(QFont::AbsoluteSpacing, interTracking(font.pixelSize()));
    return font;
}

QFont VKStyle::bodyFont()
{
    return systemFont(16);
}

QFont VKStyle::labelFont()
{
    return systemFont(15);
}

QFont VKStyle::headingFont()
{
    return systemFont(15, QFont::DemiBold);
}

QFont VKStyle::noteFont()
{
    return systemFont(14);
}

namespace {
// Tabular digits are laid out as zeros would be, kerning included; each digit
// is then drawn centred in its zero's place.
QString asZeros(const QString& text)
{
    QString zeros = text;
    for (QChar& c : zeros)
        if (c.isDigit())
            c = QLatin1Char('0');
    return zeros;
}
}

double VKStyle::tabularWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(asZeros(text));
}

void VKStyle::drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const QString zeros = asZeros(text);
    const double width = tabularWidth(painter.font(), text);
    double start = rect.left();
    if (alignment & Qt::AlignRight)
        start = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        start = rect.left() + (rect.width() - width) / 2;
    const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    double left = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double right = metrics.horizontalAdvance(zeros.left(i + 1));
        const double advance = metrics.horizontalAdvance(text[i]);
        painter.drawText(QPointF(start + left + (right - left - advance) / 2, baseline), QString(text[i]));
        left = right;
    }
}

void VKStyle::tintSelection(QPalette& palette, const QWidget* widget)
{
    palette.setColor(QPalette::Highlight, qxQColor(qxPalette(widget).accentFill));
    palette.setColor(QPalette::HighlightedText, onProminent());
}

double VKStyle::enabledOpacity(const QWidget* widget)
{
    return widget->isEnabled() ? 1.0 : 0.4;
}

QColor VKStyle::darkened(const QColor& color, double amount)
{
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    return QColor::fromHsvF(h, s, std::max(0.0f, v - float(amount)), a);
}
