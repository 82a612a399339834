#pragma once

#include <QWidget>

// A 32-pixel miniature of the hue ring for a hue and a saturation. It takes
// no part in hit testing.
class QXHueIcon final : public QWidget {
    Q_OBJECT
public:
    QXHueIcon(double hue, double sat, QWidget* parent = nullptr);

    void setHueSat(double hue, double sat);
    double hue() const { return m_hue; }
    double sat() const { return m_sat; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_hue;
    double m_sat;
};
