#pragma once

#include <QWidget>

// A small upper-case label in dimmed ink, elided when space is short.
class QXEyebrow final : public QWidget {
    Q_OBJECT
public:
    explicit QXEyebrow(QString text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QString displayText() const { return m_text.toUpper(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
