// Draws the application icon from the design system's mark: the wordmark's
// face and the default accent on the window's dark ground. Writes
// <folder>/hicolor/<n>x<n>/apps/orvane.png for every size the desktop's icon
// theme looks in.
#include "design/QXHueStore.h"
#include "design/QXPalette.h"
#include "design/QXPaletteScope.h"
#include "design/QXText.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    const QXPalette palette(QXThemeMode::dark, QXHueStore::defaultHue, QXHueStore::defaultSat);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF ground = QRectF(0, 0, size, size).adjusted(size * 0.06, size * 0.06, -size * 0.06, -size * 0.06);
    QPainterPath shape;
    shape.addRoundedRect(ground, size * 0.2, size * 0.2);
    painter.fillPath(shape, qxQColor(palette.bg));
    painter.setPen(QPen(qxQColor(palette.accentDim), std::max(1.0, size / 48.0)));
    painter.drawPath(shape);
    // The wordmark's first letter, in its face, tracking dropped: one letter has nothing to space.
    QFont font = qxTrackedFont(size * 0.7, QXWeight::medium, 0);
    painter.setFont(font);
    painter.setPen(qxQColor(palette.accent));
    painter.drawText(ground, Qt::AlignCenter, QStringLiteral("O"));
    return image;
}

}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-icon <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(dir) || !drawIcon(size).save(dir + QStringLiteral("/orvane.png"))) {
            std::fprintf(stderr, "orvane-icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
