#pragma once

#include "platform/threading/MediaClock.h"

#include <cstdint>
#include <vector>

// The mono PCM format a speech analyzer takes.
struct SpeechAudioFormat {
    enum class Sample { float32,
                        int16 };

    double sampleRate = 16000;
    Sample sample = Sample::int16;

    bool operator==(const SpeechAudioFormat&) const = default;
};

// One block of mono audio in a SpeechAudioFormat. Only the vector of the
// format's sample type is used.
struct SpeechAudioBuffer {
    SpeechAudioFormat format;
    std::vector<float> floats;
    std::vector<int16_t> ints;

    int64_t frameCount() const
    {
        return static_cast<int64_t>(format.sample == SpeechAudioFormat::Sample::float32 ? floats.size() : ints.size());
    }
};

// A buffer with the time of its first sample on the analyzer's time line.
struct SpeechInput {
    SpeechAudioBuffer buffer;
    MediaTime start;
};
