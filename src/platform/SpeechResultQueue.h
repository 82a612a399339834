#pragma once

#include "platform/SpeechResult.h"
#include "platform/threading/Guarded.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>

// The results of one analysis, from the analyzer's threads to one reader.
// Ends once, normally or with an error; results pushed after the end are dropped.
class SpeechResultQueue {
public:
    void push(SpeechResult result);
    void finish(std::exception_ptr error = nullptr);

    // Waits for the next result; nothing at a normal end; rethrows the error
    // of a failed end once the waiting results are read.
    std::optional<SpeechResult> next();

private:
    struct State {
        std::deque<SpeechResult> results;
        bool finished = false;
        std::exception_ptr error;
    };
    Guarded<State> m_state;
    std::condition_variable m_ready;
};
