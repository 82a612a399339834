#pragma once

#include "platform/AudioBuffer.h"
#include "platform/AudioConverter.h"
#include "platform/SpeechInputStream.h"

#include <memory>

// Turns mixed audio into timed mono inputs of one analysis session, in the
// analyzer's format, keeping their times continuous across small jitter.
// Used on the audio thread only, one call at a time; never waits.
class AudioFeed {
public:
    // A block of float audio in any channel count and layout.
    struct Input {
        const float* const* planar = nullptr; // one pointer per channel, or
        const float* interleaved = nullptr; // frame i, channel j at i * channels + j
        int64_t frames = 0;
        int channels = 0;
        double sampleRate = 0;
    };

    // Incoming times closer than this to the running count keep the count.
    static constexpr double resyncThreshold = 0.1;

    AudioFeed(SpeechAudioFormat targetFormat, std::shared_ptr<SpeechInputStream> stream,
              AudioConverterFactory makeConverter = makeAudioConverter);

    // time: seconds of the first frame on the recording's time line. Unusable
    // buffers are dropped without a report.
    void append(const Input& input, double time);
    void append(const AudioBuffer& buffer, double time);

    int64_t nextSample() const { return m_nextSample; }

private:
    const SpeechAudioFormat m_targetFormat;
    const std::shared_ptr<SpeechInputStream> m_stream;
    const double m_targetRate;
    const AudioConverterFactory m_makeConverter;
    std::unique_ptr<AudioConverter> m_converter;
    double m_monoRate = 0; // the input rate m_converter was made for
    std::vector<float> m_mono;
    int64_t m_nextSample = 0;
    bool m_started = false;
};
