#pragma once

#include "engine/SourceFIFO.h"
#include "platform/CaptureStream.h"
#include "platform/threading/MediaClock.h"

#include <cstdint>
#include <memory>

// Turns captured audio samples of any supported layout and rate into 48 kHz
// float stereo in a source's FIFO, placed on the mixer's clock. A sample that
// cannot be used is dropped without a word. Used on the audio queue only;
// allocates nothing.
class AudioIngest {
public:
    static constexpr int64_t chunkFrames = 4096;
    static constexpr int64_t maxResampledFrames = 32'768;
    static constexpr size_t maxBuffers = 16;
    // Sources further than this from the mixer's clock are moved onto it.
    static constexpr int64_t epochThreshold = 48'000;

    AudioIngest();

    // True when the sample's format was accepted (its frames may still be cut
    // short by a buffer that does not fit its layout).
    bool ingest(const AudioSample& sample, SourceFIFO& fifo, const MediaClock& clock);

    // Converts count frames from offset into left/right; false when the layout
    // is not supported or the buffers are too small for it.
    static bool loadInput(const AudioFormat& format, const std::vector<std::vector<std::byte>>& buffers,
                          int64_t offset, int64_t count, float* left, float* right);
    // Linear resampling of n input frames at step input frames per output frame,
    // at most cap output frames; returns the number written. The carried read
    // position never lies before the previous chunk's last frame.
    static int64_t resampleChunk(SourceFIFO::Resampler& state, const float* inL, const float* inR, int64_t n,
                                 double step, float* outL, float* outR, int64_t cap);

private:
    std::unique_ptr<float[]> m_inL;
    std::unique_ptr<float[]> m_inR;
    std::unique_ptr<float[]> m_rsL;
    std::unique_ptr<float[]> m_rsR;
};
