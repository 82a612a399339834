#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;
class VKLabel;

// The frame of every card: an optional header (title, then a one-line note)
// above the content, 12 pixels of padding, the card fill and a 1-pixel border.
// A note is shown only with a title.
class VKCard : public QWidget {
    Q_OBJECT
public:
    VKCard(std::optional<QString> title, std::optional<QString> note, QWidget* content, QWidget* parent = nullptr);

    void setTitle(std::optional<QString> title);
    void setNote(std::optional<QString> note);
    // The content takes all the height the card is given, instead of keeping
    // its own at the top.
    void setContentFills(bool fills);
    QWidget* content() const { return m_content; }
    VKLabel* titleLabel() const { return m_title; }
    VKLabel* noteLabel() const { return m_note; }
    QWidget* header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateHeader();

    std::optional<QString> m_titleText;
    std::optional<QString> m_noteText;
    QWidget* m_header;
    VKLabel* m_title;
    VKLabel* m_note;
    QWidget* m_content;
    QVBoxLayout* m_layout;
};
