/*
 * Gives a title widget whose minimum size equals its size hint, so layouts that respect minimum
 * sizes do not squeeze the text.
 */
#pragma once

#include <QWidget>

// A one-line accent title, never truncated.
class QXWordmark final : public QWidget {
    Q_OBJECT
public:
    explicit QXWordmark(QString text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
