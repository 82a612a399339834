#pragma once

#include "platform/settings/Defaults.h"
#include "platform/threading/Guarded.h"

#include <QJsonObject>

// Defaults that live only in memory: the store of tests, and the base of the file store.
class MemoryDefaults : public Defaults {
public:
    MemoryDefaults() = default;
    explicit MemoryDefaults(QJsonObject values)
        : m_state(State { std::move(values) })
    {
    }

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

    QJsonObject snapshot() const;
    // Number of setValue and remove calls so far; tests tell "saved again" from "not written".
    int writeCount() const;

protected:
    // Called after each change, with the lock released.
    virtual void changed() { }

private:
    struct State {
        QJsonObject values;
        int writes = 0;
    };
    Guarded<State> m_state;
};
