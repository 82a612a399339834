#pragma once

#include "platform/SpeechAudio.h"
#include "platform/threading/Guarded.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <optional>

// The hand-off from the audio thread to a speech analyzer. Writing never waits
// beyond a very short lock: when the analyzer falls behind by the capacity,
// the oldest waiting input is dropped and counted.
class SpeechInputStream {
public:
    static constexpr size_t defaultCapacity = 2000;

    explicit SpeechInputStream(size_t capacity = defaultCapacity);

    // Discarded once the stream is finished.
    void yield(SpeechInput input);
    // No more input; the reader still gets what is waiting.
    void finish();
    // Wakes the reader, which gets nothing more.
    void cancel();

    // Waits for the next input; nothing once finished and drained, or cancelled.
    std::optional<SpeechInput> next();

    uint64_t droppedCount() const;

private:
    const size_t m_capacity;
    struct State {
        std::deque<SpeechInput> inputs;
        bool finished = false;
        bool cancelled = false;
        uint64_t dropped = 0;
    };
    Guarded<State> m_state;
    std::condition_variable m_ready;
};
