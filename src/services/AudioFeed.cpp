/*
 * Mixes blocks of audio down to mono, converts them to the session's format and yields them to the
 * stream, each with a start time counted in target samples. Both append() forms end in the one
 * that takes an Input. The converter and the running sample count carry over from one block to the
 * next.
 */
#include "services/AudioFeed.h"

#include <climits>
#include <cmath>

AudioFeed::AudioFeed(SpeechAudioFormat targetFormat, std::shared_ptr<SpeechInputStream> stream,
                     AudioConverterFactory makeConverter)
    : m_targetFormat(targetFormat)
    , m_stream(std::move(stream))
    , m_targetRate(targetFormat.sampleRate)
    , m_makeConverter(std::move(makeConverter))
{
}

void AudioFeed::append(const AudioBuffer& buffer, double time)
{
    const float* channels[AudioBuffer::channelCount] = { buffer.channel(0), buffer.channel(1) };
    append(Input { channels, nullptr, buffer.frameCount(), AudioBuffer::channelCount, audioSampleRate }, time);
}

void AudioFeed::append(const Input& input, double time)
{
    const int64_t n = input.frames;
    const int c = input.channels;
    const double r = input.sampleRate;
    if (n <= 0 || c <= 0 || (!input.planar && !input.interleaved))
        return;
    if (input.planar)
        for (int j = 0; j < c; ++j)
            if (!input.planar[j])
                return;
    // A rate of zero, below or not a number would make the capacity below
    // infinite; a time that is not a number has no position.
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(time))
        return;
    // Room for the resampled frames and 64 more: 480 frames at 48000 Hz for a 16000 Hz target give
    // 160 + 64 = 224. The limits below keep the later casts to int64_t in range.
    const double capacity = std::ceil(static_cast<double>(n) * (m_targetRate / r)) + 64;
    const double position = std::round(time * m_targetRate);
    if (!(capacity <= static_cast<double>(INT32_MAX)) || !(std::fabs(position) < 9.0e18))
        return;

    // Converter and rate change together, and only once the factory has succeeded, so they stay a
    // matching pair.
    if (!m_converter || m_monoRate != r) {
        std::unique_ptr<AudioConverter> converter = m_makeConverter(r, m_targetFormat);
        if (!converter)
            return;
        m_converter = std::move(converter);
        m_monoRate = r;
    }

    m_mono.resize(static_cast<size_t>(n));
    const float scale = 1.0f / static_cast<float>(c);
    for (int64_t i = 0; i < n; ++i) {
        float sum = 0;
        for (int j = 0; j < c; ++j)
            sum += input.planar ? input.planar[j][i] : input.interleaved[i * c + j];
        m_mono[static_cast<size_t>(i)] = sum * scale;
    }

    SpeechInput out;
    out.buffer.format = m_targetFormat;
    if (!m_converter->convert(m_mono.data(), n, static_cast<int64_t>(capacity), out.buffer) || out.buffer.frameCount() == 0)
        return;

    const int64_t p = static_cast<int64_t>(position);
    // At 16000 Hz the threshold is 1600 samples. With the count at 16000, a block timed at 16500
    // still starts at 16000, while one at 18000 moves the count there. Times before zero start at
    // 0.
    if (!m_started) {
        m_nextSample = std::max<int64_t>(p, 0);
        m_started = true;
    } else if (std::fabs(static_cast<double>(m_nextSample - p)) / m_targetRate > resyncThreshold) {
        m_nextSample = std::max<int64_t>(p, 0);
    }
    out.start = MediaTime { m_nextSample, static_cast<int32_t>(m_targetRate) };
    // Advances by the frames really produced, not by the estimate, so the next block joins on
    // without a gap.
    m_nextSample += out.buffer.frameCount();
    m_stream->yield(std::move(out));
}
