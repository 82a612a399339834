#pragma once

#include <cstdint>
#include <memory>

// One audio source as 48 kHz float stereo, addressed by absolute position, in a
// ring of 131,072 frames. Writes keep the source's time line continuous: small
// jumps of the given position are taken as jitter, gaps are filled with
// silence, a big jump back rewrites from there and a jump past the whole ring
// starts afresh. Used on the audio queue only.
class SourceFIFO {
public:
    static constexpr int64_t capacity = 131'072;
    static constexpr int64_t jitterFrames = 960;

    // Read position and last frame of the linear resampler, carried from one
    // chunk of input to the next.
    struct Resampler {
        double t = 0;
        float prevL = 0;
        float prevR = 0;
        double lastInputRate = 0;
    };

    SourceFIFO();

    void write(const float* left, const float* right, int64_t count, int64_t at);
    // Frames at..at+count−1; silence where nothing is held.
    void read(float* left, float* right, int64_t count, int64_t at) const;

    bool hasData() const { return m_hasData; }
    int64_t writePos() const { return m_writePos; }
    int64_t validStart() const { return m_validStart; }

    // The source's clock placement, decided by its first accepted buffer.
    bool epochResolved = false;
    int64_t epochOffset = 0;
    Resampler resampler;

private:
    static int64_t index(int64_t position) { return position & (capacity - 1); }

    std::unique_ptr<float[]> m_left;
    std::unique_ptr<float[]> m_right;
    bool m_hasData = false;
    int64_t m_writePos = 0;
    int64_t m_validStart = 0;
};
