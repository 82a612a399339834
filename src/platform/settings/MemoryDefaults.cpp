#include "platform/settings/MemoryDefaults.h"

QJsonValue MemoryDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

void MemoryDefaults::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
        ++m_writes;
    }
    changed();
}

void MemoryDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.remove(key);
        ++m_writes;
    }
    changed();
}

QJsonObject MemoryDefaults::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

int MemoryDefaults::writeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}
