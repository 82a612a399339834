#include "platform/SpeechInputStream.h"

SpeechInputStream::SpeechInputStream(size_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity)
{
}

void SpeechInputStream::yield(SpeechInput input)
{
    std::optional<SpeechInput> evicted; // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_cancelled)
            return;
        if (m_inputs.size() >= m_capacity) {
            evicted = std::move(m_inputs.front());
            m_inputs.pop_front();
            ++m_dropped;
        }
        m_inputs.push_back(std::move(input));
    }
    m_ready.notify_one();
}

void SpeechInputStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_ready.notify_all();
}

void SpeechInputStream::cancel()
{
    std::deque<SpeechInput> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        dropped.swap(m_inputs);
    }
    m_ready.notify_all();
}

std::optional<SpeechInput> SpeechInputStream::next()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return m_cancelled || m_finished || !m_inputs.empty(); });
    if (m_cancelled || m_inputs.empty())
        return std::nullopt;
    SpeechInput input = std::move(m_inputs.front());
    m_inputs.pop_front();
    return input;
}

uint64_t SpeechInputStream::droppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}
