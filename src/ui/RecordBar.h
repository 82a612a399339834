#pragma once

#include "app/AppModel.h"
#include "ui/VKCard.h"
#include "ui/VKLabel.h"

#include <QTimer>

class QXBoolBinding;
class QXHueButton;
class QXHueStore;
class VKButton;
class VKLanguageSelector;
class VKSpinner;

// Whole seconds as "hh:mm:ss"; the hours widen past 99 instead of wrapping.
QString formatElapsed(double seconds);

// The recording clock: 00:00:00 in the tertiary grey, counting in half-second
// ticks from the start while recording.
class ElapsedTime final : public VKLabel {
    Q_OBJECT
public:
    explicit ElapsedTime(QWidget* parent = nullptr);

    void setPhase(const AppModel::Phase& phase);
    bool isTicking() const { return m_tick.isActive(); }

private:
    void showNow();

    AppModel::Phase m_phase;
    QTimer m_tick;
};

// The row that starts and stops recordings: the record button, the clock above
// the status, the language selector and the hue button.
class RecordBar final : public VKCard {
    Q_OBJECT
public:
    RecordBar(AppModel& model, QXHueStore& hueStore, QXBoolBinding& hueOpen, QWidget* parent = nullptr);

    VKButton* recordButton() const { return m_record; }
    ElapsedTime* clock() const { return m_clock; }
    VKLabel* status() const { return m_status; }
    VKSpinner* spinner() const { return m_spinner; }
    VKLanguageSelector* languageSelector() const { return m_languages; }
    QXHueButton* hueButton() const { return m_hue; }

private:
    void refresh();

    AppModel& m_model;
    VKButton* m_record;
    ElapsedTime* m_clock;
    VKSpinner* m_spinner;
    VKLabel* m_status;
    VKLanguageSelector* m_languages;
    QXHueButton* m_hue;
};
