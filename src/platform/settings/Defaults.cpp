/*
 * Reads typed values through the virtual value(), without converting: an absent key or another
 * JSON type gives nullopt. The process-wide store sits in a slot guarded by a mutex.
 */
#include "platform/settings/Defaults.h"

#include "platform/settings/MemoryDefaults.h"

#include <atomic>
#include <mutex>

std::optional<QString> Defaults::string(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Defaults::boolean(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> Defaults::number(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

namespace {
std::mutex sharedMutex;
std::shared_ptr<Defaults>& sharedSlot()
{
    static std::shared_ptr<Defaults> slot = std::make_shared<MemoryDefaults>();
    return slot;
}
}

// The lock covers only the lookup. The reference does not own the store, so it is valid only while
// the slot or another owner keeps it.
Defaults& Defaults::shared()
{
    std::lock_guard lock(sharedMutex);
    return *sharedSlot();
}

void Defaults::setShared(std::shared_ptr<Defaults> defaults)
{
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(defaults);
}
