#pragma once

#include "core/Types.h"

#include <QWidget>

class AppModel;
class VKEditableText;
class VKEditingKey;
class VKLabel;
class VKSpinner;

// A start time as "mm:ss", or "h:mm:ss" from one hour on.
QString formatOffset(double seconds);

// One finished segment of the transcript: its start time, the spoken text and
// the English and Japanese lines, each editable in place.
class SegmentRow final : public QWidget {
    Q_OBJECT
public:
    SegmentRow(AppModel& model, VKEditingKey& editingKey, TranscriptSegment segment, bool finished,
               QWidget* parent = nullptr);

    // Shows the segment as it now is; a text being edited keeps its draft.
    void setSegment(const TranscriptSegment& segment, bool finished);
    const TranscriptSegment& segment() const { return m_segment; }

    void commitOriginal(const QString& text);
    void commitTranslation(VKLanguage language, const QString& text);

    // Whether the key names one of this row's texts.
    bool owns(const QString& key) const;

    // Whether the English or Japanese line waits for its translation.
    bool isInProgress(VKLanguage language) const;

    VKLabel* time() const { return m_time; }
    VKEditableText* original() const { return m_original; }
    VKEditableText* english() const { return m_english; }
    VKEditableText* japanese() const { return m_japanese; }
    QWidget* englishProgress() const { return m_englishProgress; }
    QWidget* japaneseProgress() const { return m_japaneseProgress; }
    VKLabel* englishLabel() const { return m_englishLabel; }
    VKLabel* japaneseLabel() const { return m_japaneseLabel; }

private:
    QWidget* makeProgress(VKLabel*& text, VKSpinner*& spinner);
    void refresh();

    AppModel& m_model;
    TranscriptSegment m_segment;
    bool m_finished;
    VKLabel* m_time;
    VKEditableText* m_original;
    VKLabel* m_englishLabel;
    VKLabel* m_japaneseLabel;
    VKEditableText* m_english;
    VKEditableText* m_japanese;
    QWidget* m_englishProgress;
    QWidget* m_japaneseProgress;
    VKLabel* m_englishProgressText = nullptr;
    VKLabel* m_japaneseProgressText = nullptr;
    VKSpinner* m_englishSpinner = nullptr;
    VKSpinner* m_japaneseSpinner = nullptr;
};
