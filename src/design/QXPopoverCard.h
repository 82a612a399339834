#pragma once

#include <QImage>
#include <QMargins>
#include <QWidget>

// Insets around the content of a QXPopoverCard.
struct QXEdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
};

// A floating card: the content on a rounded `rack` surface with a `line`
// border and a soft black shadow below. The shadow needs room, so the widget
// is larger than the card by shadowMargins(); cardRect() is the card itself.
class QXPopoverCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr QXEdgeInsets standardPadding { 14, 16, 16, 16 };
    static constexpr QXEdgeInsets compactPadding { 12, 12, 12, 12 };

    QXPopoverCard(QXEdgeInsets padding, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    static QMargins shadowMargins();
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& shadow();

    QWidget* m_content;
    QImage m_shadow;
};
