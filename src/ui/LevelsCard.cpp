/*
 * Draws live stereo peak meters for two inputs and words their levels for screen readers. A level
 * signal from the model runs refreshLevels, which hands both channel pairs to their StereoMeter;
 * each MeterBar ignores an unchanged value and folds a new one into its PeakHold. While the marker
 * stands above the bar, a timer in MeterBar keeps it falling between reports. Levels travel as
 * linear peaks and become decibels only where they are drawn, worded or decayed.
 */
#include "ui/LevelsCard.h"

#include "app/AppModel.h"
#include "design/QXPaletteScope.h"
#include "ui/SettingsCard.h"
#include "ui/VKAccessible.h"
#include "ui/VKLabel.h"
#include "ui/VKStyle.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Linear, equal to -120 dB. Peaks at or below it never reach log10, which has no finite value at
// zero.
constexpr float silence = 0.000001f;
// A share of the bar's length, not a level: 0.9 * 60 - 60 = -6 dB.
constexpr float warnFrom = 0.9f;
// Also a share of the length: 59 of 60 dB, so the hot zone begins at -1 dB.
constexpr float hotFrom = 59.0f / 60.0f;
// As often as the levels come while they change.
constexpr int fallIntervalMs = 40;

// Wall-clock seconds to the millisecond, the time that setLevel without a time argument passes on.
double steadySeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString pick(VKLanguage language, const char* zh, const char* en, const char* ja)
{
    return VKText { QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja) }.in(language);
}

}

void PeakHold::update(float level, double now)
{
    // An equal level renews the hold too. The value starts at 0, so the first level takes this
    // branch and distantPast stays out of the decay below.
    if (level >= value) {
        value = level;
        heldAt = now;
    } else if (now - heldAt > 1.5) {
        // lastUpdate also advances while the marker is held, so the first falling step covers just
        // the time since the previous call. A step of 0.04 s takes off 0.8 dB: 1.0 becomes
        // 10^(-0.04), about 0.912. With the cap, a late step costs at most 4 dB.
        const double dt = std::min(now - lastUpdate, 0.2);
        const double heldDB = value > silence ? 20 * std::log10(double(value)) : -120;
        value = std::max(level, float(std::pow(10.0, (heldDB - 20 * dt) / 20)));
    }
    lastUpdate = now;
}

float meterFraction(float level)
{
    // For example, 0.1 is -20 dB and fills 40/60, about 0.667. Peaks above 1 are clamped to a full
    // bar.
    const float dB = level > silence ? 20 * std::log10(level) : -60.0f;
    return std::clamp((dB + 60) / 60, 0.0f, 1.0f);
}

QString levelText(float level)
{
    const double dB = level > silence ? 20 * std::log10(double(level)) : -60;
    // Text and bar agree at the bottom: what fills nothing reads as -∞. At the top they differ: a
    // peak of 2 reads "6.0 dB" on a bar that is merely full.
    if (level <= silence || dB <= -60)
        return QStringLiteral("-∞ dB");
    return QString::asprintf("%.1f dB", dB);
}

MeterBar::MeterBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(4);
    m_fall.setInterval(fallIntervalMs);
    connect(&m_fall, &QTimer::timeout, this, &MeterBar::fall);
}

void MeterBar::setLevel(float level, double now)
{
    // Repeats leave the hold alone; from here on fall() is what moves the marker.
    if (level == m_level)
        return;
    m_level = level;
    updateHold(now);
}

void MeterBar::updateHold(double now)
{
    // Order matters: the hold takes its new time first, then the stopwatch restarts from it, so
    // that fall() can add the two.
    m_hold.update(m_level, now);
    m_sinceHold.restart();
    // A level that stays the same is reported no more (digital silence after
    // speech), so the marker would hang above it.
    if (meterFraction(m_hold.value) > meterFraction(m_level)) {
        // Starting a running timer would begin its interval again, and levels arriving at the same
        // pace could put off fall() again and again. Comparing fractions rather than raw values
        // lets the timer stop once both are at or below -60 dB, where nothing visible moves.
        if (!m_fall.isActive())
            m_fall.start();
    } else {
        m_fall.stop();
    }
    update();
}

void MeterBar::fall()
{
    // The next time is built from the hold's own last time, so it fits whatever clock the caller
    // of setLevel uses. The elapsed time is read before updateHold restarts it.
    updateHold(m_hold.lastUpdate + double(m_sinceHold.elapsed()) / 1000.0);
}

void MeterBar::setLevel(float level)
{
    setLevel(level, steadySeconds());
}

void MeterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 2, 2);
    // Each part is intersected with the rounded track, so inner zone borders stay straight while
    // the bar's ends keep their corners.
    auto fill = [&](double x, double width, const QColor& color) {
        QPainterPath part;
        part.addRect(QRectF(x, 0, width, h));
        painter.fillPath(clip.intersected(part), color);
    };
    const QXPalette& palette = qxPalette(this);
    fill(0, w, VKStyle::gray(VKGray::controlFill, this));
    const float f = meterFraction(m_level);
    if (f > 0)
        fill(0, std::min(f, warnFrom) * w, qxQColor(palette.accentFill));
    // At -3 dB, f is 0.95: the accent covers 0 to 0.9 of the width, amber the next 0.05, and red
    // is not drawn.
    const float m = std::min(f, hotFrom);
    if (m > warnFrom)
        fill(warnFrom * w, (m - warnFrom) * w, VKStyle::warnAmber());
    if (f > hotFrom)
        fill(hotFrom * w, (f - hotFrom) * w, VKStyle::alertRed());
    const float p = meterFraction(m_hold.value);
    if (p > 0) {
        // A marker exactly on a limit already takes the next zone's colour, whereas the bar must
        // pass the limit to show it.
        const QColor color = p >= hotFrom ? VKStyle::alertRed() : p >= warnFrom ? VKStyle::warnAmber()
                                                                                : qxQColor(palette.accentFill);
        // The marker is 2 pixels wide, centred on its position but kept inside the bar: at width
        // 300 a full-scale peak is drawn from 298 to 300.
        fill(std::min(w - 2, std::max(0.0, p * w - 1)), 2, color);
    }
}

StereoMeter::StereoMeter(QWidget* parent)
    : QWidget(parent)
    , m_left(new MeterBar(this))
    , m_right(new MeterBar(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_left);
    layout->addWidget(m_right);
}

void StereoMeter::setLevel(ChannelLevel level)
{
    m_left->setLevel(level.left);
    m_right->setLevel(level.right);
}

MeterScale::MeterScale(QList<float> marks, QWidget* parent)
    : QWidget(parent)
    , m_marks(std::move(marks))
{
    setFixedHeight(17);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double MeterScale::markCenter(float mark, double width)
{
    // The same -60 to 0 dB mapping as the bars, held 15 pixels from both ends so that the 30-pixel
    // label box fits. At width 300, -36 is centred at 120, -60 at 15 and 0 at 285.
    return std::min(width - 15, std::max(15.0, ((mark + 60) / 60) * width));
}

void MeterScale::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(VKStyle::systemFont(14));
    painter.setPen(VKStyle::gray(VKGray::tertiaryText, this));
    const double w = width();
    for (float mark : m_marks) {
        const double x = markCenter(mark, w);
        // The end labels were moved inwards with their boxes; aligning them outwards puts their
        // text at the true ends of the scale.
        const Qt::Alignment alignment = mark <= -60 ? Qt::AlignLeft : mark >= 0 ? Qt::AlignRight
                                                                                : Qt::AlignHCenter;
        VKStyle::drawTabular(painter, QRectF(x - 15, 0, 30, 17), alignment, QString::asprintf("%.0f", double(mark)));
    }
}

LevelsCard::LevelsCard(AppModel& model, QWidget* parent)
    : VKCard(QString(), QString(), new QWidget, parent)
    , m_model(model)
    , m_mic(new StereoMeter)
    , m_system(new StereoMeter)
    , m_spacer(new QWidget)
    , m_scale(new MeterScale({ -60, -48, -36, -24, -12, 0 }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContentFills(true);
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* meters = new QVBoxLayout;
    meters->setSpacing(8);
    // Microphone first, system second: m_labels and m_rows keep this order, and both refresh
    // methods index them by it.
    for (StereoMeter* meter : { m_mic, m_system }) {
        auto* row = new QWidget;
        VKAccessible::showAsOne(row, QAccessible::StaticText);
        row->setMinimumHeight(20);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* label = new VKLabel(VKStyle::systemFont(15), VKGray::secondaryText);
        label->setElideMode(Qt::ElideRight);
        layout->addWidget(label);
        layout->addWidget(meter, 1);
        meters->addWidget(row, 1);
        m_labels << label;
        m_rows << row;
    }
    stack->addLayout(meters, 1);
    stack->addSpacing(4);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(8);
    // Stands under the label column. With the same width and the same spacing of 8 as the rows, it
    // makes the scale start where the bars start.
    m_spacer->setFixedHeight(1);
    scaleRow->addWidget(m_spacer);
    scaleRow->addWidget(m_scale, 1);
    stack->addLayout(scaleRow);

    connect(&m_model, &AppModel::languageChanged, this, &LevelsCard::refreshTexts);
    connect(&m_model, &AppModel::micLevelChanged, this, &LevelsCard::refreshLevels);
    connect(&m_model, &AppModel::systemLevelChanged, this, &LevelsCard::refreshLevels);
    refreshTexts();
    refreshLevels();
}

void LevelsCard::refreshTexts()
{
    const VKLanguage lang = m_model.language();
    setTitle(pick(lang, "聲音電平", "Audio Levels", "音声レベル"));
    setNote(pick(lang, "原始輸入，各存一個 WAV", "Original input, one WAV each", "元の入力、WAV を個別に保存"));
    const QStringList labels { pick(lang, "麥克風", "Microphone", "マイク"), pick(lang, "系統聲音", "System Audio", "システム音声") };
    // The width depends on the language, so labels and spacer must change together or the scale
    // would slip against the bars.
    const int width = SettingsCard::labelWidth(lang);
    for (int i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setText(labels[i]);
        m_labels[i]->setFixedWidth(width);
        m_rows[i]->setAccessibleName(labels[i]);
    }
    m_spacer->setFixedWidth(width);
}

void LevelsCard::refreshLevels()
{
    // Either signal refreshes both meters; bars whose level is unchanged return early.
    const ChannelLevel levels[] = { m_model.micLevel(), m_model.systemLevel() };
    m_mic->setLevel(levels[0]);
    m_system->setLevel(levels[1]);
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setAccessibleDescription(QStringLiteral("L ") + levelText(levels[i].left) + QStringLiteral(", R ")
                                            + levelText(levels[i].right));
}
