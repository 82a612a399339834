#pragma once

#include <QWidget>

class QXEyebrow;

// A titled group: an eyebrow label above its content, both leading-aligned.
class QXGroup final : public QWidget {
    Q_OBJECT
public:
    QXGroup(QString title, QWidget* content, QWidget* parent = nullptr);

    QXEyebrow* eyebrow() const { return m_eyebrow; }
    QWidget* content() const { return m_content; }

private:
    QXEyebrow* m_eyebrow;
    QWidget* m_content;
};
