#pragma once

#include <QAbstractButton>

// A check box: a 20-pixel rounded box, accent-filled with a near-black check
// mark while on, followed by its label; the whole 30-pixel face takes clicks.
// It never takes keyboard focus and is dimmed while disabled.
class VKCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit VKCheckbox(QString label, QWidget* parent = nullptr);

    QColor boxFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
