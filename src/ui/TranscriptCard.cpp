/*
 * Shows the transcript as a scrolling list of editable rows, with the model's volatile text in a
 * live row below them. When segments change, syncRows first matches the rows to the model, refresh
 * then updates texts and visibility, and followIfWanted finally moves the view to the end. Whether
 * the view follows is held in m_followBottom, which scrolling up clears and reaching the bottom or
 * pressing the jump button sets. The rows share m_editingKey, which names the open field; clearing
 * it closes that field, and while it is set the view is not moved automatically.
 */
#include "ui/TranscriptCard.h"

#include "app/AppModel.h"
#include "ui/SegmentRow.h"
#include "ui/VKButton.h"
#include "ui/VKLabel.h"
#include "ui/VKSelectableText.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString pick(VKLanguage language, const QString& zh, const QString& en, const QString& ja)
{
    return VKText { zh, en, ja }.in(language);
}

// The list behind the rows: a click on it ends any editing.
class ListBackground final : public QWidget {
public:
    ListBackground(VKEditingKey& key, QWidget* parent)
        : QWidget(parent)
        , m_key(key)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press that a row's widgets leave unhandled travels up to this parent, so blank space
        // inside a row ends editing too. Accepting it stops it from going further up.
        event->accept();
        m_key.setValue(std::nullopt);
    }

private:
    VKEditingKey& m_key;
};

// The thin line between two rows.
class RowDivider final : public QWidget {
public:
    explicit RowDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = VKStyle::gray(VKGray::cardStroke, this);
        line.setAlphaF(0.6f);
        painter.fillRect(rect(), line);
    }
};

// The result reaches the rows as their finished flag. In any other phase, such as recording, a
// missing translation is shown as still in progress.
bool isFinished(const AppModel::Phase& phase)
{
    return phase.is(AppModel::Phase::Kind::idle) || phase.is(AppModel::Phase::Kind::preparing);
}

}

TranscriptCard::TranscriptCard(AppModel& model, QWidget* parent)
    : VKCard(QString(), std::nullopt, new QWidget, parent)
    , m_model(model)
    , m_empty(new VKLabel(VKStyle::systemFont(15), VKGray::tertiaryText))
    , m_scroll(new QScrollArea)
    , m_list(new ListBackground(m_editingKey, nullptr))
    , m_liveRow(new QWidget)
    , m_live(new VKSelectableText(VKStyle::systemFont(18, QFont::Normal, true), VKGray::tertiaryText))
    , m_jump(new VKButton({ VKSymbol::arrowDownToLine, QString() }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContentFills(true);

    m_empty->setWrapping(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(12, 0, 12, 0);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* liveLayout = new QHBoxLayout(m_liveRow);
    liveLayout->setContentsMargins(0, 10, 0, 10);
    liveLayout->setSpacing(12);
    auto* timeSpace = new QWidget;
    // The spacer, margins and spacing repeat those of SegmentRow, so the live text stands in the
    // column of the finished texts.
    timeSpace->setFixedWidth(76);
    liveLayout->addWidget(timeSpace);
    m_live->setContentsMargins(5, 0, 5, 0);
    liveLayout->addWidget(m_live, 1);

    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 8, 0);
    listLayout->setSpacing(0);
    // The live row and the stretch stay the last two items: syncRows inserts rows and dividers
    // ahead of them, counting from index 0.
    listLayout->addWidget(m_liveRow);
    listLayout->addStretch();

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns automatic background filling on for the widget it
    // receives.
    m_list->setAutoFillBackground(false);

    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_empty, 1);
    stack->addWidget(m_scroll, 1);

    m_jump->setProminent(true);
    // The button has a parent but no place in a layout, so it floats over the list and
    // placeJumpButton has to position it.
    m_jump->setParent(content());
    connect(m_jump, &QAbstractButton::clicked, this, [this] {
        // Following is switched on before the scroll, so scrolled sees no change of state and does
        // not refresh. The explicit refresh is what hides the button.
        m_followBottom = true;
        scrollToBottom();
        refresh();
    });

    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &TranscriptCard::scrollGeometryChanged);
    // The range changes when the content's height does, which can be after the text was set. The
    // new geometry is recorded first, and then the view catches up with the new end.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        scrollGeometryChanged();
        followIfWanted();
    });

    connect(&m_model, &AppModel::segmentsChanged, this, [this] {
        syncRows();
        refresh();
        followIfWanted();
    });
    connect(&m_model, &AppModel::volatileTextChanged, this, [this] {
        refresh();
        followIfWanted();
    });
    // The finished flag depends on the phase, so the rows are updated here even though the
    // segments are the same.
    connect(&m_model, &AppModel::phaseChanged, this, [this] {
        syncRows();
        refresh();
    });
    connect(&m_model, &AppModel::languageChanged, this, &TranscriptCard::refresh);
    // A correction being typed is committed while the last recording is still the one saved.
    connect(&m_model, &AppModel::recordingToggleRequested, this, [this] { m_editingKey.setValue(std::nullopt); });
    syncRows();
    refresh();
}

TranscriptCard::~TranscriptCard()
{
    // An open field commits while the card can still take the change.
    m_editingKey.setValue(std::nullopt);
    // Disconnecting comes after the commit, so a change the commit causes is still handled, and
    // before the members are destroyed, so no later signal runs a handler on them.
    disconnect(&m_model, nullptr, this, nullptr);
}

// Keeps the longest run of leading rows whose ids match and rebuilds the rest. With rows A, B, C
// and segments A, C only A is kept: C and B are removed and C is created again. Callers run
// refresh afterwards, since this does not update the jump button.
void TranscriptCard::syncRows()
{
    const QList<TranscriptSegment>& segments = m_model.segments();
    const bool finished = isFinished(m_model.phase());
    auto* listLayout = static_cast<QVBoxLayout*>(m_list->layout());
    // Rows are kept while their segment stays in place, so an open field survives new text.
    qsizetype keep = 0;
    while (keep < m_rows.size() && keep < segments.size() && m_rows[keep]->segment().id == segments[keep].id)
        ++keep;
    while (m_rows.size() > keep) {
        SegmentRow* row = m_rows.takeLast();
        // The field closes while its row is whole; the model ignores a commit to a segment that has gone.
        if (m_editingKey.value() && row->owns(*m_editingKey.value()))
            m_editingKey.setValue(std::nullopt);
        const int index = listLayout->indexOf(row);
        // Each row is followed directly by its divider, so the divider is taken while the row's
        // index still holds. takeAt hands over the layout item, and both it and its widget have to
        // be deleted here.
        QLayoutItem* divider = listLayout->takeAt(index + 1);
        delete divider->widget();
        delete divider;
        listLayout->removeWidget(row);
        // Deletion waits for the event loop because this can run inside a callback from one of the
        // row's own fields. Hiding the row takes it off the screen at once.
        row->hide();
        row->deleteLater();
    }
    // Kept rows also get the current segment, which is how a correction or a new translation
    // reaches them.
    for (qsizetype i = 0; i < keep; ++i)
        m_rows[i]->setSegment(segments[i], finished);
    for (qsizetype i = keep; i < segments.size(); ++i) {
        auto* row = new SegmentRow(m_model, m_editingKey, segments[i], finished, m_list);
        // Every row takes two layout slots. With three rows in slots 0 to 5, the next goes to 6
        // and its divider to 7, which pushes the live row to 8.
        const int at = int(m_rows.size()) * 2;
        listLayout->insertWidget(at, row);
        listLayout->insertWidget(at + 1, new RowDivider(m_list));
        m_rows << row;
    }
    const bool hasSegments = !segments.isEmpty();
    // Emptying the transcript turns following back on, so the next text is followed even if the
    // user had scrolled up before.
    if (m_hadSegments && !hasSegments)
        m_followBottom = true;
    m_hadSegments = hasSegments;
}

void TranscriptCard::refresh()
{
    const VKLanguage lang = m_model.language();
    const bool hasSegments = !m_model.segments().isEmpty();
    setTitle(pick(lang, QStringLiteral("逐字稿"), QStringLiteral("Transcript"), QStringLiteral("文字起こし")));
    setNote(hasSegments ? std::optional<QString>(pick(lang, QStringLiteral("點一下文字即可修改"), QStringLiteral("Click any text to edit it"),
                                                      QStringLiteral("テキストをクリックして編集")))
                        : std::nullopt);
    // Volatile text alone is enough to show the list, so the first words appear before any segment
    // exists. The list and the hint are never shown together.
    const bool showList = hasSegments || !m_model.volatileText().isEmpty();
    m_scroll->setVisible(showList);
    m_empty->setVisible(!showList);
    m_empty->setText(m_model.phase().is(AppModel::Phase::Kind::recording)
                         ? pick(lang, QStringLiteral("正在聆聽，說話後逐字稿會出現在這裡"),
                                QStringLiteral("Listening. The transcript will appear here when you speak."),
                                QStringLiteral("聞き取り中です。話すとここに文字起こしが表示されます。"))
                         : pick(lang, QStringLiteral("開始錄影後，逐字稿與英文、日文翻譯會即時顯示在這裡"),
                                QStringLiteral("Once recording starts, the transcript and its English and Japanese translations appear here in real time."),
                                QStringLiteral("収録を始めると、文字起こしと英語・日本語の翻訳がここにリアルタイムで表示されます。")));
    m_liveRow->setVisible(!m_model.volatileText().isEmpty());
    m_live->setFullText(m_model.volatileText());
    m_jump->setFaces({ { VKSymbol::arrowDownToLine, pick(lang, QStringLiteral("回到最新"), QStringLiteral("Jump to Latest"), QStringLiteral("最新へ移動")) } });
    m_jump->setVisible(!m_followBottom);
    if (!m_followBottom) {
        // Placed after the caption is set, because the position depends on the button's width, and
        // raised to stay above the scroll area.
        placeJumpButton();
        m_jump->raise();
    }
}

// An open field holds the view still so that it does not move away while being typed in. The flag
// is kept, so following resumes with a later change.
void TranscriptCard::followIfWanted()
{
    if (m_followBottom && !m_editingKey.value())
        scrollToBottom();
}

void TranscriptCard::scrollToBottom()
{
    // Resizes the list now, so that the bar's maximum can take in rows added a moment ago.
    m_list->adjustSize();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TranscriptCard::scrollGeometryChanged()
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const double visible = m_scroll->viewport()->height();
    // The bar's maximum is the content height less the viewport, so adding the viewport gives the
    // height back. Content that fits has a maximum of 0 and counts as being at the bottom.
    scrolled(bar->value(), visible, bar->maximum() + visible);
}

void TranscriptCard::scrolled(double offset, double visibleHeight, double contentHeight)
{
    // The last 24 pixels count as the bottom. With 400 visible of 900, offset 480 reaches 880 and
    // passes the limit of 876, while 470 does not.
    const bool atBottom = offset + visibleHeight >= contentHeight - 24;
    const std::pair<double, bool> state { offset, atBottom };
    if (m_scrollState == state)
        return;
    m_scrollState = state;
    const bool wasFollowing = m_followBottom;
    // Only a move up by more than a pixel stops following. If the content grows from 900 to 1000
    // at offset 500, the bottom is out of reach but the offset has not dropped, so following goes
    // on.
    if (atBottom)
        m_followBottom = true;
    else if (offset < m_lastOffset - 1)
        m_followBottom = false;
    m_lastOffset = offset;
    if (wasFollowing != m_followBottom)
        refresh();
}

void TranscriptCard::placeJumpButton()
{
    m_jump->adjustSize();
    const QRect area = content()->rect();
    // QRect's right() and bottom() are one short of the far edge, hence the + 1. In an area 300
    // wide a button of 100 goes to 299 + 1 - 8 - 100 = 192, which leaves 8 pixels free.
    m_jump->move(area.right() + 1 - 8 - m_jump->width(), area.bottom() + 1 - 8 - m_jump->height());
}

void TranscriptCard::resizeEvent(QResizeEvent* event)
{
    VKCard::resizeEvent(event);
    // No layout moves the button, so each resize does, even while it is hidden.
    placeJumpButton();
}
