/*
 * Builds one transcript row and keeps its widgets in step with a stored copy of the segment and
 * with the model. Four model signals lead to refresh, and setSegment replaces the copy and ends in
 * the same refresh, so texts and visibility are set in one place. Edits travel the other way: the
 * text fields call back into the commit methods, which pass the segment's id and the new text to
 * the model and leave the stored copy alone. A signal by itself therefore redraws the segment last
 * handed over, and new text shows only after setSegment.
 */
#include "ui/SegmentRow.h"

#include "app/AppModel.h"
#include "ui/VKEditableText.h"
#include "ui/VKLabel.h"
#include "ui/VKSpinner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace {

// The order is Chinese, English, Japanese. All three are plain strings, so a swapped pair would
// compile and show the wrong language.
QString pick(VKLanguage language, const QString& zh, const QString& en, const QString& ja)
{
    return VKText { zh, en, ja }.in(language);
}

// The width follows the interface language, not the line's own language, and both translation
// lines get the same value so that their texts start at one edge. The final return covers a value
// outside the three enumerators.
int lineLabelWidth(VKLanguage language)
{
    switch (language) {
    case VKLanguage::chinese: return 32;
    case VKLanguage::english: return 64;
    case VKLanguage::japanese: return 44;
    }
    return 64;
}

// The id keeps rows apart and the suffix keeps one row's three fields apart under the shared
// editing key. Only the id is upper-cased: an id starting 1b4e with "-en" starts 1B4E and still
// ends in "-en".
QString keyOf(const QUuid& id, const char* suffix)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1String(suffix);
}

}

QString formatOffset(double seconds)
{
    // NaN and infinity become 0 because converting them to an integer is undefined. Fractions are
    // cut, not rounded, so 59.9 shows as 00:59, and negative times show as 00:00.
    int64_t s = std::isfinite(seconds) ? int64_t(std::trunc(seconds)) : 0;
    if (s < 0)
        s = 0;
    // 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "1:02:05"; 3599 still takes
    // the short form, "59:59".
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", (long long)(s / 3600), (long long)((s / 60) % 60), (long long)(s % 60));
    return QString::asprintf("%02lld:%02lld", (long long)(s / 60), (long long)(s % 60));
}

// The field keys are built from m_segment and not from the parameter, which has been moved from by
// then. This relies on m_segment being declared ahead of the fields.
SegmentRow::SegmentRow(AppModel& model, VKEditingKey& editingKey, TranscriptSegment segment, bool finished, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_segment(std::move(segment))
    , m_finished(finished)
    , m_time(new VKLabel(VKStyle::systemFont(15), VKGray::tertiaryText))
    , m_original(new VKEditableText(keyOf(m_segment.id, "-original"), editingKey, 18, VKGray::primaryText, QString(),
                                    [this](QString text) { commitOriginal(text); }))
    , m_englishLabel(new VKLabel(VKStyle::systemFont(14), VKGray::tertiaryText))
    , m_japaneseLabel(new VKLabel(VKStyle::systemFont(14), VKGray::tertiaryText))
    , m_english(new VKEditableText(keyOf(m_segment.id, "-en"), editingKey, 16, VKGray::secondaryText, QString(),
                                   [this](QString text) { commitTranslation(VKLanguage::english, text); }))
    , m_japanese(new VKEditableText(keyOf(m_segment.id, "-ja"), editingKey, 16, VKGray::secondaryText, QString(),
                                    [this](QString text) { commitTranslation(VKLanguage::japanese, text); }))
{
    // Both calls come before the lines are laid out and before refresh, which use the boxes,
    // labels and spinners created here.
    m_englishProgress = makeProgress(m_englishProgressText, m_englishSpinner);
    m_japaneseProgress = makeProgress(m_japaneseProgressText, m_japaneseSpinner);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The transcript card's live row reserves the same 76 pixels, so its text starts in the same
    // column as the rows.
    m_time->setFixedWidth(76);
    m_time->setTabularDigits(true);
    m_time->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(m_original);
    // Progress box and text field sit side by side with equal stretch. Since refresh shows just
    // one of them, the visible one takes all the width beside the label.
    auto line = [&](VKLabel* label, QWidget* progress, VKEditableText* text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 2, 0, 0);
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(progress, 1, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
    };
    line(m_englishLabel, m_englishProgress, m_english);
    line(m_japaneseLabel, m_japaneseProgress, m_japanese);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    layout->addWidget(m_time, 0, Qt::AlignTop);
    layout->addLayout(column, 1);

    for (auto signal : { &AppModel::languageChanged, &AppModel::retranslatingIDsChanged, &AppModel::manualEnglishIDsChanged,
                         &AppModel::manualJapaneseIDsChanged })
        connect(&m_model, signal, this, &SegmentRow::refresh);
    // Sets the first texts and hides one widget of each progress and text pair before the row is
    // used.
    refresh();
}

// Hands back the label and spinner through the reference parameters so that refresh can translate
// them later. The trailing stretch keeps both at the left edge.
QWidget* SegmentRow::makeProgress(VKLabel*& text, VKSpinner*& spinner)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(6);
    text = new VKLabel(VKStyle::systemFont(14), VKGray::tertiaryText);
    spinner = new VKSpinner(12);
    layout->addWidget(spinner);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

// The segment must have the id the row was built with, since the field keys are not rebuilt. The
// transcript card calls this only for rows whose id still matches.
void SegmentRow::setSegment(const TranscriptSegment& segment, bool finished)
{
    m_segment = segment;
    m_finished = finished;
    refresh();
}

bool SegmentRow::owns(const QString& key) const
{
    return key == m_original->key() || key == m_english->key() || key == m_japanese->key();
}

// Any language other than English is treated as Japanese.
bool SegmentRow::isInProgress(VKLanguage language) const
{
    const bool english = language == VKLanguage::english;
    const QSet<QUuid>& manual = english ? m_model.manualEnglishIDs() : m_model.manualJapaneseIDs();
    // A translation entered by hand wins over everything below, even while the segment is being
    // retranslated.
    if (manual.contains(m_segment.id))
        return false;
    // Missing means no value at all; an empty string counts as present. With no English text the
    // line is busy while unfinished, but once finished it shows the field with its placeholder. A
    // segment being retranslated is busy even if it has old text.
    const bool missing = !(english ? m_segment.english : m_segment.japanese).has_value();
    return m_model.retranslatingIDs().contains(m_segment.id) || (missing && !m_finished);
}

void SegmentRow::commitOriginal(const QString& text)
{
    m_model.editOriginal(m_segment.id, text);
}

void SegmentRow::commitTranslation(VKLanguage language, const QString& text)
{
    m_model.editTranslation(m_segment.id, language, text);
}

// Time and label texts are set first because the accessible descriptions further down read them
// back.
void SegmentRow::refresh()
{
    const VKLanguage lang = m_model.language();
    m_time->setText(formatOffset(m_segment.start));
    m_original->setText(m_segment.original);
    m_englishLabel->setText(pick(lang, QStringLiteral("英文"), QStringLiteral("English"), QStringLiteral("英語")));
    m_japaneseLabel->setText(pick(lang, QStringLiteral("日文"), QStringLiteral("Japanese"), QStringLiteral("日本語")));
    m_englishLabel->setFixedWidth(lineLabelWidth(lang));
    m_japaneseLabel->setFixedWidth(lineLabelWidth(lang));
    const QString translating = pick(lang, QStringLiteral("翻譯中"), QStringLiteral("Translating"), QStringLiteral("翻訳中"));
    const QString untranslated = pick(lang, QStringLiteral("未翻譯"), QStringLiteral("Not translated"), QStringLiteral("未翻訳"));
    m_englishProgressText->setText(translating);
    m_japaneseProgressText->setText(translating);
    m_englishSpinner->setAccessibleName(pick(lang, QStringLiteral("翻譯成英文中"), QStringLiteral("Translating into English"),
                                             QStringLiteral("英語に翻訳中")));
    m_japaneseSpinner->setAccessibleName(pick(lang, QStringLiteral("翻譯成日文中"), QStringLiteral("Translating into Japanese"),
                                              QStringLiteral("日本語に翻訳中")));
    // A field opened from a line takes the line's name and description.
    m_original->setAccessibleDescription(m_time->text());
    m_english->setAccessibleDescription(m_englishLabel->text());
    m_japanese->setAccessibleDescription(m_japaneseLabel->text());

    const bool englishBusy = isInProgress(VKLanguage::english);
    const bool japaneseBusy = isInProgress(VKLanguage::japanese);
    m_englishProgress->setVisible(englishBusy);
    m_english->setVisible(!englishBusy);
    m_japaneseProgress->setVisible(japaneseBusy);
    m_japanese->setVisible(!japaneseBusy);
    // A missing translation and an empty one both become empty text here.
    m_english->setText(m_segment.english.value_or(QString()));
    m_japanese->setText(m_segment.japanese.value_or(QString()));
    m_english->setPlaceholder(untranslated);
    const QString help = pick(lang, QStringLiteral("點一下修改"), QStringLiteral("Click to edit"), QStringLiteral("クリックして編集"));
    for (VKEditableText* text : { m_original, m_english, m_japanese })
        text->setToolTip(help);
    m_japanese->setPlaceholder(untranslated);
}
