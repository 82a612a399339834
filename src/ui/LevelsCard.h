#pragma once

#include "core/Types.h"
#include "ui/VKCard.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QWidget>

class AppModel;
class VKLabel;

// The peak marker of one bar: it holds a new peak for 1.5 s, then falls at
// 20 dB per second (each step counting at most 0.2 s), never below the level.
// Times are seconds on any one clock.
struct PeakHold {
    static constexpr double distantPast = -1e12;

    float value = 0;
    double heldAt = distantPast;
    double lastUpdate = distantPast;

    void update(float level, double now);
};

// The share of a bar's length that a linear peak fills: -60 dB and below is
// empty, 0 dB full, linear in decibels.
float meterFraction(float level);
// "-∞ dB" for silence, else the level in decibels with one decimal.
QString levelText(float level);

// One channel: the track, the normal, warning and hot zones, and the peak marker.
// A marker above the level goes on falling while the level stays the same.
class MeterBar final : public QWidget {
    Q_OBJECT
public:
    explicit MeterBar(QWidget* parent = nullptr);

    float level() const { return m_level; }
    const PeakHold& hold() const { return m_hold; }
    // A change of level also updates the hold, at the time given (seconds).
    void setLevel(float level, double now);
    void setLevel(float level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHold(double now);
    void fall();

    float m_level = 0;
    PeakHold m_hold;
    // Since the hold's last update, on the time line of its own updates.
    QElapsedTimer m_sinceHold;
    QTimer m_fall;
};

// Two bars, left above right.
class StereoMeter final : public QWidget {
    Q_OBJECT
public:
    explicit StereoMeter(QWidget* parent = nullptr);

    void setLevel(ChannelLevel level);
    MeterBar* left() const { return m_left; }
    MeterBar* right() const { return m_right; }

private:
    MeterBar* m_left;
    MeterBar* m_right;
};

// The decibel labels under the bars.
class MeterScale final : public QWidget {
    Q_OBJECT
public:
    explicit MeterScale(QList<float> marks, QWidget* parent = nullptr);

    // The centre of a mark's label at width w.
    static double markCenter(float mark, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<float> m_marks;
};

// The microphone's and the system audio's stereo meters over a shared scale.
class LevelsCard final : public VKCard {
    Q_OBJECT
public:
    explicit LevelsCard(AppModel& model, QWidget* parent = nullptr);

    StereoMeter* microphoneMeter() const { return m_mic; }
    StereoMeter* systemMeter() const { return m_system; }
    QList<VKLabel*> rowLabels() const { return m_labels; }
    QList<QWidget*> rows() const { return m_rows; }
    QWidget* scaleSpacer() const { return m_spacer; }
    MeterScale* scale() const { return m_scale; }

private:
    void refreshTexts();
    void refreshLevels();

    AppModel& m_model;
    QList<VKLabel*> m_labels;
    QList<QWidget*> m_rows;
    StereoMeter* m_mic;
    StereoMeter* m_system;
    QWidget* m_spacer;
    MeterScale* m_scale;
};
