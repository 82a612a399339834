#pragma once

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

// The user defaults: a typed key-value store. Values keep their JSON type
// (bool, number, string, array, object) across a reload. Safe from any thread.
class Defaults {
public:
    virtual ~Defaults() = default;

    // Undefined when the key is absent.
    virtual QJsonValue value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return !value(key).isUndefined(); }
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;

    // The process-wide store, read by code that cannot be handed one (error
    // descriptions, the interface language). Defaults to an in-memory store
    // until the app installs the file store.
    static Defaults& shared();
    static void setShared(std::shared_ptr<Defaults> defaults);
};
