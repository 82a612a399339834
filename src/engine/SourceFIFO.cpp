/*
 * Holds the frames from m_validStart up to m_writePos: write() places its input and moves both
 * ends, while read() changes nothing, so a range can be read repeatedly.
 */
#include "engine/SourceFIFO.h"

#include <algorithm>

SourceFIFO::SourceFIFO()
    : m_left(std::make_unique<float[]>(capacity))
    , m_right(std::make_unique<float[]>(capacity))
{
}

void SourceFIFO::write(const float* left, const float* right, int64_t count, int64_t at)
{
    if (count <= 0)
        return;
    int64_t w = at;
    if (!m_hasData) {
        m_hasData = true;
        m_writePos = m_validStart = at;
    } else {
        // With the write position at 10,000, input for 10,500 goes to 10,000, input for 12,000
        // follows 2,000 silent frames, and input for 9,000 moves the write position back, dropping
        // what was held after it.
        const int64_t d = at - m_writePos;
        if (d >= -jitterFrames && d <= jitterFrames) {
            w = m_writePos;
        } else if (d < -jitterFrames) {
            m_writePos = at;
            m_validStart = std::min(m_validStart, at);
        } else if (d >= capacity) {
            m_writePos = m_validStart = at;
        } else {
            for (int64_t p = m_writePos; p < at; ++p)
                m_left[index(p)] = m_right[index(p)] = 0.0f;
            m_writePos = at;
        }
    }
    for (int64_t i = 0; i < count; ++i) {
        const int64_t slot = index(w + i);
        m_left[slot] = left[i];
        m_right[slot] = right[i];
    }
    m_writePos = w + count;
    // Overwritten frames leave the range: at write position 140,000 the oldest one held is 8,928.
    m_validStart = std::max(m_validStart, m_writePos - capacity);
}

void SourceFIFO::read(float* left, float* right, int64_t count, int64_t at) const
{
    for (int64_t i = 0; i < count; ++i) {
        const int64_t x = at + i;
        if (m_hasData && x >= m_validStart && x < m_writePos) {
            left[i] = m_left[index(x)];
            right[i] = m_right[index(x)];
        } else {
            left[i] = right[i] = 0.0f;
        }
    }
}
