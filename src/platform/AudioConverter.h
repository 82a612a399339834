#pragma once

#include "platform/SpeechAudio.h"

#include <functional>
#include <memory>

// Converts mono float audio at one rate into a speech format, keeping its
// resampling history from one call to the next.
class AudioConverter {
public:
    virtual ~AudioConverter() = default;
    // Fills output (of the target format) with at most capacity converted
    // frames; false on failure.
    virtual bool convert(const float* input, int64_t frames, int64_t capacity, SpeechAudioBuffer& output) = 0;
};

// Makes a converter from mono float at inputRate to the target; null when it cannot.
using AudioConverterFactory = std::function<std::unique_ptr<AudioConverter>(double inputRate, SpeechAudioFormat target)>;

// libswresample.
std::unique_ptr<AudioConverter> makeAudioConverter(double inputRate, SpeechAudioFormat target);
