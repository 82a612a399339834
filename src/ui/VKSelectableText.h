#pragma once

#include "ui/VKStyle.h"

#include <QLabel>

#include <optional>

// Plain text the user can select and copy, in one of the window's greys. With
// an elide mode it stays on one line and is cut when too narrow; otherwise it
// wraps.
class VKSelectableText final : public QLabel {
    Q_OBJECT
public:
    VKSelectableText(QFont font, VKGray gray, std::optional<Qt::TextElideMode> elide = std::nullopt,
                     QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QColor textColor() const { return palette().color(QPalette::WindowText); }
    // Whether the shown text is cut to fit.
    bool isElided() const { return text() != m_full; }
    // Puts the selection on the clipboard: the whole text while it is cut, as
    // part of a cut text is not what the user sees it stand for.
    void copySelection() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPalette();
    void updateShown();

    VKGray m_gray;
    std::optional<Qt::TextElideMode> m_elide;
    QString m_full;
};
