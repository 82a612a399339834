/*
 * Synthesizes one AudioSample in the requested layout, with one byte buffer per channel when
 * planar and a single interleaved buffer otherwise; the ingest and mixer benchmarks build it once
 * and then change only its presentation time.
 */
#pragma once

#include "platform/CaptureStream.h"

#include <cmath>
#include <cstring>
#include <vector>

// Captured audio as the sound server hands it over: a loud sine, so that the
// limiter has work to do.
inline AudioSample benchSample(double rate, uint32_t channels, bool planar, uint32_t bits, int64_t frames)
{
    AudioSample sample;
    AudioFormat format;
    format.sampleRate = rate;
    format.channelCount = channels;
    format.bitsPerChannel = bits;
    format.formatFlags = (bits == 32 ? AudioFormat::isFloat : 0) | (planar ? AudioFormat::isNonInterleaved : 0);
    sample.format = format;
    sample.frameCount = frames;
    sample.presentationTime = MediaTime { 0, 48'000 };
    const size_t buffers = planar ? channels : 1;
    // Counts values, not frames: 480 interleaved stereo frames give 960 values, or 3840 bytes at
    // 32 bits.
    const size_t perBuffer = static_cast<size_t>(frames) * (planar ? 1 : channels);
    for (size_t b = 0; b < buffers; ++b) {
        std::vector<std::byte> bytes(perBuffer * bits / 8);
        for (size_t i = 0; i < perBuffer; ++i) {
            // The phase advances per value, so planar channels are identical while interleaved
            // ones hold neighbouring points of the sine.
            const double v = 0.8 * std::sin(static_cast<double>(i) * 0.05);
            // Pass 32 or 16 for bits, since whatever is not 32 is written as two-byte integers.
            if (bits == 32) {
                const float f = static_cast<float>(v);
                std::memcpy(bytes.data() + i * 4, &f, 4);
            } else {
                const auto s = static_cast<int16_t>(v * 32767);
                std::memcpy(bytes.data() + i * 2, &s, 2);
            }
        }
        sample.buffers.push_back(std::move(bytes));
    }
    return sample;
}
