/*
 * A queue of results with one end: the first finish() fixes how it ends, and next() blocks until
 * there is a result or that end.
 */
#include "platform/SpeechResultQueue.h"

void SpeechResultQueue::push(SpeechResult result)
{
    {
        const auto state = m_state.lock();
        if (state->finished)
            return;
        state->results.push_back(std::move(result));
    }
    m_ready.notify_all();
}

void SpeechResultQueue::finish(std::exception_ptr error)
{
    {
        const auto state = m_state.lock();
        if (state->finished)
            return;
        state->finished = true;
        state->error = error;
    }
    m_ready.notify_all();
}

std::optional<SpeechResult> SpeechResultQueue::next()
{
    auto state = m_state.lock();
    m_ready.wait(state.lock(), [&] { return state->finished || !state->results.empty(); });
    // Tested before the error, so two waiting results are both returned before the throw.
    if (!state->results.empty()) {
        SpeechResult result = std::move(state->results.front());
        state->results.pop_front();
        return result;
    }
    // The exchange clears the error: it is thrown once, and later calls return nothing.
    if (state->error)
        std::rethrow_exception(std::exchange(state->error, nullptr));
    return std::nullopt;
}
