#pragma once

#include "ui/VKSymbol.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>

#include <optional>

// One way a button's label can look: an optional symbol before an optional text.
struct VKButtonFace {
    std::optional<VKSymbol> symbol;
    QString text;
};

// The window's push button: a 30-pixel rounded face in the control grey with a
// border, or, when prominent, in the palette's accent fill with near-black text
// and no border. A checkable button is an on/off switch that is prominent while
// on. It never takes keyboard focus and is dimmed while disabled.
class VKButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VKButton(VKButtonFace face, QWidget* parent = nullptr);

    // Every face takes part in the width, so the button keeps its size when it
    // switches between them; only the shown one is drawn.
    void setFaces(QList<VKButtonFace> faces);
    void showFace(int index);
    int shownFace() const { return m_shown; }
    const VKButtonFace& face() const { return m_faces.at(m_shown); }

    void setProminent(bool prominent);
    // Stretches to the width its row offers.
    void setFill(bool fill);
    void setLabelFont(QFont font, double symbolSize, double spacing, bool boldSymbol);

    bool isProminent() const;
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double faceWidth(const VKButtonFace& face) const;

    QList<VKButtonFace> m_faces;
    int m_shown = 0;
    bool m_prominent = false;
    QFont m_font;
    double m_symbolSize;
    double m_spacing = 6;
    bool m_boldSymbol = false;
};
