#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <limits>
#include <span>
#include <utility>
#include <vector>

// One line of a flow: the items it holds (index, ideal size) and its extent.
struct QXFlowLine {
    std::vector<std::pair<int, QSizeF>> items;
    double width = 0;
    double height = 0;
};

// Breaks items into left-aligned lines no wider than maxWidth, hSpacing apart;
// an item wider than maxWidth gets a line of its own. Sizing and placement
// both use this routine.
std::vector<QXFlowLine> qxFlowLines(std::span<const QSizeF> sizes, double maxWidth, double hSpacing);
// The extent of lines stacked vSpacing apart.
QSizeF qxFlowSize(const std::vector<QXFlowLine>& lines, double vSpacing);

// A layout that wraps its items into lines, each item at its ideal size and
// centred vertically in its line. Hidden widgets take no space.
class QXFlowLayout final : public QLayout {
    Q_OBJECT
public:
    QXFlowLayout(double hSpacing, double vSpacing, QWidget* parent = nullptr);
    ~QXFlowLayout() override;

    double hSpacing() const { return m_hSpacing; }
    double vSpacing() const { return m_vSpacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QXFlowLine> lines(double maxWidth, std::vector<QLayoutItem*>* shown = nullptr) const;

    double m_hSpacing;
    double m_vSpacing;
    QList<QLayoutItem*> m_items;
};
