#pragma once

#include <QObject>

class QWidget;

// Whether the pointer is over a widget: on from its enter event to its leave
// event, watched from outside so the widget overrides neither; every change
// repaints the widget. Made as the widget's child, it goes with it.
class QXHover final : public QObject {
public:
    explicit QXHover(QWidget* widget);

    bool isOn() const { return m_on; }
    // Ends the hover before the pointer leaves (a click that changes the view).
    void clear() { set(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(bool on);

    QWidget* m_widget;
    bool m_on = false;
};
