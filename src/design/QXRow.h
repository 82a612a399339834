#pragma once

#include <QWidget>

class QXFlowLayout;

// Widgets side by side, wrapping into further lines when space runs out.
class QXRow final : public QWidget {
    Q_OBJECT
public:
    explicit QXRow(QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    QXFlowLayout* flowLayout() const { return m_layout; }

private:
    QXFlowLayout* m_layout;
};
