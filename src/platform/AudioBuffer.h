#pragma once

#include "platform/threading/MediaClock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A block of stereo float audio at audioSampleRate, planar (one array per channel).
// Handed between threads as std::shared_ptr<const AudioBuffer>, never copied.
class AudioBuffer {
public:
    static constexpr int channelCount = 2;

    explicit AudioBuffer(int64_t frameCapacity)
        : m_left(static_cast<size_t>(frameCapacity))
        , m_right(static_cast<size_t>(frameCapacity))
        , m_frames(frameCapacity)
    {
    }

    int64_t frameCount() const { return m_frames; }
    int64_t frameCapacity() const { return static_cast<int64_t>(m_left.size()); }

    float* channel(int index) { return index == 0 ? m_left.data() : m_right.data(); }
    const float* channel(int index) const { return index == 0 ? m_left.data() : m_right.data(); }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
    int64_t m_frames;
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;
