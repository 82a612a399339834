#include "platform/SpeechResultQueue.h"

void SpeechResultQueue::push(SpeechResult result)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_results.push_back(std::move(result));
    }
    m_ready.notify_all();
}

void SpeechResultQueue::finish(std::exception_ptr error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        m_error = error;
    }
    m_ready.notify_all();
}

std::optional<SpeechResult> SpeechResultQueue::next()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return m_finished || !m_results.empty(); });
    if (!m_results.empty()) {
        SpeechResult result = std::move(m_results.front());
        m_results.pop_front();
        return result;
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return std::nullopt;
}
