/*
 * Keeps the values and the write count under one lock, so that readers never see half a change.
 */
#include "platform/settings/MemoryDefaults.h"

QJsonValue MemoryDefaults::value(const QString& key) const
{
    const auto state = m_state.lock();
    return state->values.value(key);
}

void MemoryDefaults::setValue(const QString& key, const QJsonValue& value)
{
    // Undefined stands for an absent key, so storing it removes the key; remove() does the
    // counting and notifying.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    {
        const auto state = m_state.lock();
        state->values.insert(key, value);
        ++state->writes;
    }
    // Called outside the lock's scope because an override may call snapshot(), which takes it
    // again.
    changed();
}

void MemoryDefaults::remove(const QString& key)
{
    {
        const auto state = m_state.lock();
        state->values.remove(key);
        ++state->writes;
    }
    changed();
}

QJsonObject MemoryDefaults::snapshot() const
{
    const auto state = m_state.lock();
    return state->values;
}

int MemoryDefaults::writeCount() const
{
    const auto state = m_state.lock();
    return state->writes;
}
