/*
 * Shows the recording controls and the state of the recording. Everything follows the model's
 * phase: a click asks the model to toggle, and refresh redraws the button, clock, spinner and
 * status line when the model reports a change. ElapsedTime runs by itself between those reports,
 * restarting a single-shot timer after each display for as long as the phase is recording.
 */
#include "ui/RecordBar.h"

#include "design/QXHueButton.h"
#include "ui/VKButton.h"
#include "ui/VKLanguageSelector.h"
#include "ui/VKSpinner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace {
// Picks one of three UTF-8 texts, given in the order Chinese, English, Japanese.
QString pick(VKLanguage language, const char* zh, const char* en, const char* ja)
{
    return VKText { QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja) }.in(language);
}

constexpr int tickMs = 500;
}

QString formatElapsed(double seconds)
{
    // Fractions are cut off and non-finite or negative values count as 0. For example, 3725.9
    // gives "01:02:05". Hours are not wrapped, so 100 hours read "100:00:00".
    int64_t s = std::isfinite(seconds) ? int64_t(std::trunc(seconds)) : 0;
    if (s < 0)
        s = 0;
    return QString::asprintf("%02lld:%02lld:%02lld", (long long)(s / 3600), (long long)((s / 60) % 60), (long long)(s % 60));
}

ElapsedTime::ElapsedTime(QWidget* parent)
    : VKLabel(VKStyle::systemFont(26, QFont::Light), VKGray::tertiaryText, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTabularDigits(true);
    // Each showing sets the next delay itself, so the timer must not repeat. Precise timing
    // matters because a coarse timer may fire a little early and show the old second until the
    // following tick.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &ElapsedTime::showNow);
    setPhase(AppModel::Phase::idle());
}

void ElapsedTime::setPhase(const AppModel::Phase& phase)
{
    m_phase = phase;
    if (!phase.is(AppModel::Phase::Kind::recording)) {
        // Without the stop, a pending tick would call showNow and overwrite the zero.
        m_tick.stop();
        setColor(grayFn(VKGray::tertiaryText));
        setText(formatElapsed(0));
        return;
    }
    setColor(grayFn(VKGray::primaryText));
    showNow();
}

void ElapsedTime::showNow()
{
    // A start time ahead of the clock counts as zero elapsed.
    const qint64 elapsedMs = std::max<qint64>(0, m_phase.startedAt.msecsTo(QDateTime::currentDateTime()));
    setText(formatElapsed(elapsedMs / 1000.0));
    // The ticks fall on the start plus whole half seconds.
    m_tick.start(int(tickMs - elapsedMs % tickMs));
}

RecordBar::RecordBar(AppModel& model, QXHueStore& hueStore, QXBoolBinding& hueOpen, QWidget* parent)
    : VKCard(std::nullopt, std::nullopt, new QWidget, parent)
    , m_model(model)
    , m_record(new VKButton({}))
    , m_clock(new ElapsedTime)
    , m_spinner(new VKSpinner(16))
    , m_status(new VKLabel(VKStyle::systemFont(15), VKGray::tertiaryText))
    , m_languages(new VKLanguageSelector(model))
    , m_hue(new QXHueButton(hueStore, hueOpen))
{
    m_record->setProminent(true);
    m_record->setLabelFont(VKStyle::systemFont(17, QFont::DemiBold), 17, 8, true);
    m_record->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    // The button's look is not changed here; it follows when the model reports its new phase.
    connect(m_record, &QAbstractButton::clicked, this, [this] { m_model.toggleRecording(); });

    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    statusLine->addWidget(m_spinner);
    statusLine->addWidget(m_status);
    statusLine->addStretch();
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(0);
    statusColumn->addWidget(m_clock);
    statusColumn->addLayout(statusLine);

    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_record);
    row->addLayout(statusColumn, 1);
    row->addWidget(m_languages);
    row->addWidget(m_hue);

    connect(&m_model, &AppModel::phaseChanged, this, &RecordBar::refresh);
    connect(&m_model, &AppModel::languageChanged, this, &RecordBar::refresh);
    connect(&m_model, &AppModel::speechModelProgressChanged, this, &RecordBar::refresh);
    connect(&m_model, &AppModel::desktopDialogOpenChanged, this, &RecordBar::refresh);
    // The button has no faces and the status no text until this first call.
    refresh();
}

void RecordBar::refresh()
{
    const VKLanguage lang = m_model.language();
    const AppModel::Phase& phase = m_model.phase();
    using Kind = AppModel::Phase::Kind;
    // The order of the faces is what showFace relies on below: 0 starts, 1 stops.
    m_record->setFaces({ { VKSymbol::recordCircle, pick(lang, "開始錄影", "Record", "収録開始") },
                         { VKSymbol::stopFill, pick(lang, "停止錄影", "Stop", "収録停止") } });
    m_record->showFace(phase.is(Kind::recording) ? 1 : 0);
    // While preparing or finishing there is nothing to toggle, and a disabled button ignores its
    // shortcut as well.
    m_record->setEnabled(phase.is(Kind::idle) || phase.is(Kind::recording));

    // The wheel's button shows only a ring of the colour.
    m_hue->setAccessibleName(pick(lang, "主題顏色", "Accent Color", "アクセントカラー"));
    m_clock->setPhase(phase);
    m_spinner->setVisible(phase.is(Kind::preparing) || phase.is(Kind::finishing));
    m_status->setColor(VKLabel::grayFn(phase.is(Kind::idle) ? VKGray::tertiaryText : VKGray::secondaryText));
    switch (phase.kind) {
    case Kind::idle: m_status->setText(pick(lang, "待機", "Ready", "待機中")); break;
    case Kind::preparing:
        // The dialog is asked about first, as it waits for the user; a download's progress shows
        // once no dialog is open.
        if (m_model.desktopDialogOpen()) {
            m_status->setText(pick(lang, "請在對話框中選擇", "Answer the dialog",
                                   "ダイアログで選択"));
        } else if (const std::optional<double> progress = m_model.speechModelProgress()) {
            // The percentage is cut, not rounded: 0.999 reads 99 %, so 100 % appears only at 1.0.
            const QString percent = QString::number(static_cast<int>(*progress * 100)) + QStringLiteral(" %");
            m_status->setText(pick(lang, "下載語音模型 ", "Downloading the speech model ", "音声モデルをダウンロード中 ")
                              + percent);
        } else {
            m_status->setText(pick(lang, "準備中", "Starting", "準備中"));
        }
        break;
    case Kind::recording: m_status->setText(pick(lang, "錄影中", "Recording", "収録中")); break;
    case Kind::finishing: m_status->setText(pick(lang, "存檔中", "Saving", "保存中")); break;
    }
    // Must follow the switch, or the spinner would be announced with the previous phase's text.
    m_spinner->setAccessibleName(m_status->text());
}
