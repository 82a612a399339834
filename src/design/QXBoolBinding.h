#pragma once

#include <QObject>

// A Boolean owned by one widget and changed by others, which are told of
// every change.
class QXBoolBinding final : public QObject {
    Q_OBJECT
public:
    explicit QXBoolBinding(bool value = false, QObject* parent = nullptr)
        : QObject(parent)
        , m_value(value)
    {
    }

    bool value() const { return m_value; }
    void setValue(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        emit valueChanged(value);
    }

signals:
    void valueChanged(bool value);

private:
    bool m_value;
};
