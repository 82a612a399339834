#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

// One choice of a VKPopup; the ids of the window's popups are optional strings.
struct VKPopupOption {
    std::optional<QString> id;
    QString title;
};

struct VKPopupSection {
    QString id;
    std::optional<QString> title;
    QList<VKPopupOption> options;
};

class VKPopupList;

// One option of an open list: a check mark column, then the title cut in the middle.
class VKPopupRow final : public QAbstractButton {
    Q_OBJECT
public:
    VKPopupRow(QString title, bool selected, QWidget* parent);

    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return { 0, 30 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
};

// The window's drop-down chooser: a field-like button showing the title its
// owner computes, which opens a list below itself. Choosing an option hands
// its id to the owner and closes the list; the owner sets the new selection.
class VKPopup : public QAbstractButton {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::optional<QString>&)>;

    explicit VKPopup(OnSelect onSelect, QWidget* parent = nullptr);
    ~VKPopup() override;

    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setSelection(const std::optional<QString>& selection);
    const std::optional<QString>& selection() const { return m_selection; }
    void setSections(QList<VKPopupSection> sections);
    const QList<VKPopupSection>& sections() const { return m_sections; }
    void setEmptyText(const QString& text);

    bool isOpen() const;
    void setOpen(bool open);
    // The open list, or null.
    VKPopupList* list() const { return m_list; }
    void select(const std::optional<QString>& id);

    // The title as drawn, cut in the middle when too long.
    QString shownTitle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildList();
    void showList(QPoint at);

    OnSelect m_onSelect;
    std::optional<QString> m_selection;
    QList<VKPopupSection> m_sections;
    QString m_emptyText;
    QPointer<VKPopupList> m_list;
};

// The list of a VKPopup, shown in a popup window below its button.
class VKPopupList : public QWidget {
    Q_OBJECT
public:
    VKPopupList(VKPopup& owner, const QList<VKPopupSection>& sections, const std::optional<QString>& selection,
                const QString& emptyText, int buttonWidth);

    // Option rows in order, with their ids.
    QList<QAbstractButton*> rows() const { return m_rows; }
    QStringList headers() const { return m_headers; }
    bool showsEmptyText() const { return m_showsEmpty; }
    QWidget* contentWidget() const { return m_content; }
    VKPopup& owner() const { return m_owner; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VKPopup& m_owner;
    QList<QAbstractButton*> m_rows;
    QStringList m_headers;
    bool m_showsEmpty = false;
    QWidget* m_content;
};
