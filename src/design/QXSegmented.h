#pragma once

#include "design/QXSegmentButton.h"

#include <QWidget>

#include <functional>
#include <vector>

// The untyped part of QXSegmented: segments side by side in one rounded
// outline, each a button that never takes focus.
class QXSegmentedBase : public QWidget {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    int segmentCount() const { return int(m_segments.size()); }
    QRectF segmentRect(int index) const;
    const QXSegmentButton& segment(int index) const { return m_segments.at(size_t(index)); }
    int hoveredSegment() const { return m_hover; }
    // As a click on the segment does.
    void press(int index)
    {
        if (index >= 0 && index < segmentCount())
            activate(index);
    }

protected:
    QXSegmentedBase(std::vector<QString> titles, std::optional<double> segmentWidth, QWidget* parent);

    void setPressedSegments(const std::vector<bool>& pressed);
    virtual void activate(int index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int segmentAt(const QPointF& point) const;
    void setHover(int index);

    std::vector<QXSegmentButton> m_segments;
    int m_hover = -1;
    int m_down = -1;
};

// A segmented control over items identified by ID (compared with ==). A
// segment shows pressed when its id equals the selection; clicking a segment,
// even the selected one, calls onSelect with its id.
template <class ID>
class QXSegmented final : public QXSegmentedBase {
public:
    struct Item {
        ID id;
        QString title;
    };

    QXSegmented(std::vector<Item> items, ID selection, std::optional<double> segmentWidth,
                std::function<void(const ID&)> onSelect, QWidget* parent = nullptr)
        : QXSegmentedBase(titles(items), segmentWidth, parent)
        , m_items(std::move(items))
        , m_onSelect(std::move(onSelect))
    {
        setSelection(std::move(selection));
    }

    const ID& selection() const { return m_selection; }
    void setSelection(ID selection)
    {
        m_selection = std::move(selection);
        std::vector<bool> pressed;
        for (const Item& item : m_items)
            pressed.push_back(item.id == m_selection);
        setPressedSegments(pressed);
    }

protected:
    void activate(int index) override
    {
        if (m_onSelect)
            m_onSelect(m_items.at(size_t(index)).id);
    }

private:
    static std::vector<QString> titles(const std::vector<Item>& items)
    {
        std::vector<QString> out;
        for (const Item& item : items)
            out.push_back(item.title);
        return out;
    }

    std::vector<Item> m_items;
    ID m_selection {};
    std::function<void(const ID&)> m_onSelect;
};
