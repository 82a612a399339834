#pragma once

#include "ui/VKStyle.h"

#include <QFont>
#include <QWidget>

#include <functional>

// A painted text in one font and colour. One line, cut where the elide mode
// says when space is short; with Qt::ElideNone it wraps onto further lines
// instead (when wrapping is on) or keeps its full width.
class VKLabel : public QWidget {
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const QWidget*)>;

    VKLabel(QFont font, ColorFn color, QWidget* parent = nullptr);
    VKLabel(QFont font, VKGray gray, QWidget* parent = nullptr);

    static ColorFn grayFn(VKGray gray);

    QString text() const { return m_text; }
    void setText(const QString& text);
    const QFont& textFont() const { return m_font; }
    bool wraps() const { return m_wrapping; }
    void setColor(ColorFn color);
    void setFont(const QFont& font);
    void setElideMode(Qt::TextElideMode mode);
    void setWrapping(bool wrapping);
    void setAlignment(Qt::Alignment alignment);
    // One line whose digits all take the same width (clocks, times, scales).
    void setTabularDigits(bool tabular);
    bool tabularDigits() const { return m_tabular; }
    // The text as it is drawn at the current width.
    QString shownText() const;
    QColor color() const { return m_color(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrapping; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    ColorFn m_color;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    bool m_wrapping = false;
    bool m_tabular = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
