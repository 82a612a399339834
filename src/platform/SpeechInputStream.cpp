/*
 * A bounded queue with a blocking reader: yield() appends, next() waits for an input or an end.
 * The queue, both end flags and the drop count change under one lock, and waiters are notified
 * after it is released.
 */
#include "platform/SpeechInputStream.h"

// Zero becomes one because yield() takes the front of a full queue, and an empty queue has none.
SpeechInputStream::SpeechInputStream(size_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity)
{
}

void SpeechInputStream::yield(SpeechInput input)
{
    std::optional<SpeechInput> evicted; // freed outside the lock
    {
        const auto state = m_state.lock();
        if (state->finished || state->cancelled)
            return;
        // With capacity 2 and A, B waiting, C pushes out A and leaves B, C.
        if (state->inputs.size() >= m_capacity) {
            evicted = std::move(state->inputs.front());
            state->inputs.pop_front();
            ++state->dropped;
        }
        state->inputs.push_back(std::move(input));
    }
    m_ready.notify_one();
}

void SpeechInputStream::finish()
{
    {
        const auto state = m_state.lock();
        state->finished = true;
    }
    m_ready.notify_all();
}

void SpeechInputStream::cancel()
{
    std::deque<SpeechInput> dropped;
    {
        const auto state = m_state.lock();
        state->cancelled = true;
        dropped.swap(state->inputs);
    }
    m_ready.notify_all();
}

std::optional<SpeechInput> SpeechInputStream::next()
{
    auto state = m_state.lock();
    m_ready.wait(state.lock(), [&] { return state->cancelled || state->finished || !state->inputs.empty(); });
    if (state->cancelled || state->inputs.empty())
        return std::nullopt;
    SpeechInput input = std::move(state->inputs.front());
    state->inputs.pop_front();
    return input;
}

uint64_t SpeechInputStream::droppedCount() const
{
    const auto state = m_state.lock();
    return state->dropped;
}
