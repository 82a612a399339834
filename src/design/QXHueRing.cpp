/*
 * Paints the hue wheel and turns mouse input into drags on the store. Presses and moves go to the
 * drag helper, which writes the store; the store's signals then schedule the repaint, so a change
 * from elsewhere shows up the same way. The coloured band is a bitmap that depends on the display
 * scale alone, while the disc, knob, chevrons and label are drawn afresh on each paint. An active
 * drag is ended on release, on hiding, on loss of the mouse grab or at the next press, and ending
 * it is what saves the values.
 */
#include "design/QXHueRing.h"

#include "design/QXColorRules.h"
#include "design/QXFont.h"
#include "design/QXHueStore.h"
#include "design/QXHueWheelMetrics.h"
#include "design/QXMetrics.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace {

constexpr double pi = std::numbers::pi;
// Beyond this many pixels a side the image's bytes no longer fit an int.
constexpr double largestSide = 23170;

double smoothstep(double t)
{
    // Eases 0...1 with a flat slope at both ends: 0.25 gives 0.15625 and 0.5 stays 0.5.
    return t * t * (3 - 2 * t);
}

std::uint8_t roundedByte(double v)
{
    return std::uint8_t(std::round(std::clamp(v, 0.0, 255.0)));
}

std::optional<QImage> makeRing(double scale, int n)
{
    QImage image(n, n, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    const double outer = QXHueWheelMetrics::ringOuterRadius * scale;
    const double inner = QXHueWheelMetrics::ringInnerRadius * scale;
    const double m = n / 2.0;
    for (int y = 0; y < n; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            // Distances are measured from pixel centres, hence the half pixel.
            const double dx = x + 0.5 - m;
            const double dy = y + 0.5 - m;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Each edge fades over two bitmap pixels. At scale 1 the outer one is opaque up to
            // 109.5 and gone at 111.5; the inner one starts at 82.5 and is opaque from 84.5.
            const double u = std::clamp((outer + 1.5 - d) / 2, 0.0, 1.0);
            const double w = std::clamp((d - (inner - 1.5)) / 2, 0.0, 1.0);
            const double coverage = smoothstep(u) * smoothstep(w);
            if (!(coverage > 0))
                continue;
            // Uses the same zero at the top and the same direction as the drag, so the colour
            // under the pointer matches the hue it sets.
            double angle = std::atan2(dy, dx) + pi / 2;
            if (angle < 0)
                angle += 2 * pi;
            const QXHSB::RGB8 rgb = QXHSB::convert(angle / (2 * pi), 0.3, 0.92);
            const std::uint8_t alpha = roundedByte(coverage * 255);
            uchar* px = row + size_t(x) * 4;
            // The format is premultiplied, so each channel is scaled by alpha: 200 at alpha 128 is
            // stored as 100.
            px[0] = roundedByte(rgb.r * double(alpha) / 255);
            px[1] = roundedByte(rgb.g * double(alpha) / 255);
            px[2] = roundedByte(rgb.b * double(alpha) / 255);
            px[3] = alpha;
        }
    }
    return image;
}

void fillCircle(QPainter& painter, QPointF centre, double radius, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

QColor discColor(double hue, double sat)
{
    // The dark theme's accent is used whatever theme is in effect.
    const QXColor c = QXHueRoles::color(QXThemeMode::dark, QXHueRole::acc, hue, sat);
    return QColor(c.r, c.g, c.b);
}

}

std::optional<QImage> QXHueRing::ringImage(double scale)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // A scale that is not a finite positive number would reach an integer
    // conversion below; such a scale has no image.
    if (!(scale > 0) || !(scale * QXHueWheelMetrics::side <= largestSide))
        return std::nullopt;
    // The cache has no lock, which is why the call is bound to the GUI thread.
    static std::unordered_map<long, QImage> cache;
    // Scales that round to the same hundredth share the image made first: 1.25 and 1.251 both give
    // 125.
    const long key = std::lround(scale * 100);
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    const long n = std::lround(QXHueWheelMetrics::side * scale);
    // A scale of 0.002 passes the range test above but rounds to 0 pixels.
    if (n < 1)
        return std::nullopt;
    std::optional<QImage> image = makeRing(scale, int(n));
    // A failed allocation is not cached, so the next paint tries again.
    if (image)
        cache.emplace(key, *image);
    return image;
}

void qxPaintHueDisc(QPainter& painter, double k, double hue, double sat, double displayScale, double knobShadowRadius,
                    double knobRadius)
{
    using namespace QXHueWheelMetrics;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double canvas = side * k;
    const QPointF c(canvas / 2, canvas / 2);
    // The bitmap has the display's resolution and is fitted to the logical canvas; at scale 2 it
    // is 472 pixels wide for 236. Without an image the disc and knob are still drawn.
    if (const auto image = QXHueRing::ringImage(displayScale))
        painter.drawImage(QRectF(0, 0, canvas, canvas), *image);
    fillCircle(painter, c, centerRadius * k, discColor(hue, sat));
    // The inverse of the drag's angle: hue 0 puts the knob at the top, 0.25 at the right.
    const double a = hue * 2 * pi - pi / 2;
    const double onRing = QXHueWheelMetrics::knobRadius * k;
    const QPointF knob(c.x() + onRing * std::cos(a), c.y() + onRing * std::sin(a));
    fillCircle(painter, knob, knobShadowRadius, QColor(0, 0, 0, 50));
    fillCircle(painter, knob, knobRadius, Qt::white);
}

QXHueRing::QXHueRing(QXHueStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_drag(store)
{
    setFixedSize(int(QXHueWheelMetrics::side), int(QXHueWheelMetrics::side));
    setFocusPolicy(Qt::NoFocus);
    connect(&store, &QXHueStore::hueChanged, this, [this] {
        update();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, hueDegrees());
            QAccessible::updateAccessibility(&event);
        }
    });
    connect(&store, &QXHueStore::satChanged, this, qOverload<>(&QWidget::update));
}

double QXHueRing::hueDegrees() const
{
    return m_store.hue() * degreesPerTurn;
}

void QXHueRing::setHueDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    // 90 degrees become 0.25. The store wraps a value outside the turn, and the current saturation
    // is passed back so that only the hue changes.
    m_store.set(degrees / degreesPerTurn, m_store.sat());
    m_store.persist();
}

void QXHueRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The canvas is drawn at the ring's own geometry, whatever its size.
    qxPaintHueDisc(painter, 1, m_store.hue(), m_store.sat(), devicePixelRatioF(), 6, 5);

    const QPointF c(width() / 2.0, height() / 2.0);
    QPainterPath chevrons;
    chevrons.moveTo(c.x() - 10, c.y() - 18);
    chevrons.lineTo(c.x(), c.y() - 28);
    chevrons.lineTo(c.x() + 10, c.y() - 18);
    chevrons.moveTo(c.x() - 10, c.y() + 18);
    chevrons.lineTo(c.x(), c.y() + 28);
    chevrons.lineTo(c.x() + 10, c.y() + 18);
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.7f), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // The disc painter leaves a white brush behind, which would fill the chevrons.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevrons);

    const QString label = QCoreApplication::translate("QXHueRing", "SATURATION");
    const QFont font = QXFont::font(QXMetrics::ringLabelSize, QXWeight::light);
    const QRectF bounds = QFontMetricsF(font).boundingRect(label);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.7f));
    QRectF placed(QPointF(0, 0), bounds.size());
    placed.moveCenter(QPointF(c.x(), c.y() + 1));
    painter.drawText(placed, Qt::AlignCenter | Qt::TextSingleLine, label);
}

void QXHueRing::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Every press is a new drag, even if the last one never saw its end.
    if (m_drag.isActive())
        m_drag.end();
    m_dragStart = event->position();
    // The press itself counts as a first change: on the ring it sets the hue at once, in the
    // centre the motion is still zero.
    m_drag.change(m_dragStart, m_dragStart);
}

void QXHueRing::mouseMoveEvent(QMouseEvent* event)
{
    // Passing the original press point each time leaves the zone to the start of the drag, not to
    // the pointer's present place.
    if (m_drag.isActive() && (event->buttons() & Qt::LeftButton))
        m_drag.change(m_dragStart, event->position());
}

void QXHueRing::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_drag.isActive())
        m_drag.end();
}

void QXHueRing::hideEvent(QHideEvent* event)
{
    // No release may arrive once the ring is hidden, so the drag is closed and saved here.
    if (m_drag.isActive())
        m_drag.end();
    QWidget::hideEvent(event);
}

bool QXHueRing::event(QEvent* event)
{
    // Covers a grab taken away in mid-drag. The active test keeps an already finished drag from
    // being saved twice.
    if (event->type() == QEvent::UngrabMouse && m_drag.isActive())
        m_drag.end();
    return QWidget::event(event);
}
