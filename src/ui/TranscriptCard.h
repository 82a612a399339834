#pragma once

#include "ui/VKCard.h"
#include "ui/VKEditableText.h"

#include <QList>

#include <optional>
#include <utility>

class AppModel;
class QScrollArea;
class SegmentRow;
class VKButton;
class VKLabel;
class VKSelectableText;

// The transcript as it grows: a row per finished segment, the live text in
// italics below them, following the newest text until the user scrolls up.
// After the recording the rows are corrected in place, one text at a time.
class TranscriptCard final : public VKCard {
    Q_OBJECT
public:
    explicit TranscriptCard(AppModel& model, QWidget* parent = nullptr);
    ~TranscriptCard() override;

    VKEditingKey& editingKey() { return m_editingKey; }
    bool followsBottom() const { return m_followBottom; }
    QList<SegmentRow*> rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    VKLabel* emptyText() const { return m_empty; }
    VKSelectableText* liveText() const { return m_live; }
    QWidget* liveRow() const { return m_liveRow; }
    VKButton* jumpButton() const { return m_jump; }
    // The list's background, where a click ends editing.
    QWidget* listBackground() const { return m_list; }

    // Where the list is scrolled to, as the user sees it.
    void scrolled(double offset, double visibleHeight, double contentHeight);
    void scrollToBottom();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void syncRows();
    void followIfWanted();
    void placeJumpButton();
    void scrollGeometryChanged();

    AppModel& m_model;
    VKEditingKey m_editingKey;
    bool m_followBottom = true;
    double m_lastOffset = 0;
    std::optional<std::pair<double, bool>> m_scrollState;
    bool m_hadSegments = false;

    VKLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QList<SegmentRow*> m_rows;
    QWidget* m_liveRow;
    VKSelectableText* m_live;
    VKButton* m_jump;
};
