/*
 * Turns audio samples into stereo float frames at audioSampleRate and writes them to a SourceFIFO.
 * ingest checks the sample, settles the source's time offset once, then works in chunks: loadInput
 * decodes into m_inL and m_inR, resampleChunk fills m_rsL and m_rsR if the rate differs, and the
 * FIFO gets the frames with their position. Each chunk overwrites these member buffers, so calls
 * on one AudioIngest must not overlap. The resampler state lives in the FIFO, so it carries over
 * between chunks and samples of one source.
 */
#include "engine/AudioIngest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <class T>
T element(const std::vector<std::byte>& buffer, int64_t index)
{
    T value;
    // Copying the bytes avoids a misaligned or wrongly typed read; index counts elements, not
    // bytes.
    std::memcpy(&value, buffer.data() + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
    return value;
}

template <class T>
void convert(const std::vector<std::vector<std::byte>>& buffers, bool interleaved, int64_t channels,
             int64_t offset, int64_t count, float scale, float* left, float* right)
{
    // A buffer without data reads as silence.
    const std::vector<std::byte>* first = buffers.empty() || buffers[0].empty() ? nullptr : &buffers[0];
    // Mono input keeps this setting, so both outputs get the same channel. With more than two
    // channels only the first two are read.
    const std::vector<std::byte>* second = first;
    int64_t rightShift = 0;
    if (channels > 1) {
        if (interleaved) {
            rightShift = 1;
        } else {
            second = buffers.size() < 2 || buffers[1].empty() ? nullptr : &buffers[1];
        }
    }
    const int64_t stride = interleaved ? channels : 1;
    for (int64_t i = 0; i < count; ++i) {
        // For interleaved stereo at offset 480, the first frame reads element 960 for left and 961
        // for right. Separate buffers have a stride of 1 and read element 480 in each.
        const int64_t e = (offset + i) * stride;
        left[i] = first ? static_cast<float>(element<T>(*first, e)) * scale : 0.0f;
        right[i] = second ? static_cast<float>(element<T>(*second, e + rightShift)) * scale : 0.0f;
    }
}

}

AudioIngest::AudioIngest()
    : m_inL(std::make_unique<float[]>(chunkFrames))
    , m_inR(std::make_unique<float[]>(chunkFrames))
    , m_rsL(std::make_unique<float[]>(maxResampledFrames))
    , m_rsR(std::make_unique<float[]>(maxResampledFrames))
{
}

bool AudioIngest::loadInput(const AudioFormat& format, const std::vector<std::vector<std::byte>>& buffers,
                            int64_t offset, int64_t count, float* left, float* right)
{
    const bool isFloat = format.formatFlags & AudioFormat::isFloat;
    const bool interleaved = !(format.formatFlags & AudioFormat::isNonInterleaved);
    const int64_t channels = format.channelCount;
    const uint32_t bits = format.bitsPerChannel;
    // Accepts 32 and 64-bit float and 16 and 32-bit integer samples, the four cases converted
    // below.
    if (isFloat ? (bits != 32 && bits != 64) : (bits != 16 && bits != 32))
        return false;
    if (!interleaved && buffers.size() < (channels > 1 ? 2u : 1u))
        return false;
    // Our buffers carry no guarantee that they match their format: one that is
    // too small for the frames asked of it is dropped rather than read past.
    const int64_t bytesPerSample = bits / 8;
    // Bytes each buffer must hold up to the end of this chunk. 480 frames of interleaved 16-bit
    // stereo from offset 0 need 480 x 2 x 2 = 1920; as separate buffers, 960 each.
    const int64_t needed = (offset + count) * (interleaved ? channels : 1) * bytesPerSample;
    const size_t used = interleaved ? 1 : (channels > 1 ? 2 : 1);
    for (size_t b = 0; b < used && b < buffers.size(); ++b)
        if (!buffers[b].empty() && static_cast<int64_t>(buffers[b].size()) < needed)
            return false;

    if (isFloat && bits == 32)
        convert<float>(buffers, interleaved, channels, offset, count, 1.0f, left, right);
    else if (isFloat)
        convert<double>(buffers, interleaved, channels, offset, count, 1.0f, left, right);
    else if (bits == 16)
        convert<int16_t>(buffers, interleaved, channels, offset, count, 1.0f / 32768.0f, left, right);
    else
        convert<int32_t>(buffers, interleaved, channels, offset, count, 1.0f / 2147483648.0f, left, right);
    return true;
}

// Linear interpolation at positions step apart, measured in input frames of this chunk. With step
// 0.5, n 4 and t 0 it reads 0, 0.5 and so on to 3, giving 7 frames, and leaves t at 3.5 - 4 =
// -0.5. The next chunk then starts halfway between this chunk's last frame and its own first. n
// must be at least 1, as the last input frame is saved.
int64_t AudioIngest::resampleChunk(SourceFIFO::Resampler& state, const float* inL, const float* inR, int64_t n,
                                   double step, float* outL, float* outR, int64_t cap)
{
    double f = state.t;
    int64_t j = 0;
    while (f <= static_cast<double>(n - 1) && j < cap) {
        const auto k = static_cast<int64_t>(std::floor(f));
        // A position below 0 lies between the previous chunk's last frame and inL[0].
        const float curL = k < 0 ? state.prevL : inL[k];
        const float curR = k < 0 ? state.prevR : inR[k];
        // Only a position exactly on the last frame has no next one; its fraction is 0, so the
        // fallback does not affect the result.
        const float nextL = k + 1 < n ? inL[k + 1] : curL;
        const float nextR = k + 1 < n ? inR[k + 1] : curR;
        const auto frac = static_cast<float>(f - static_cast<double>(k));
        outL[j] = curL + (nextL - curL) * frac;
        outR[j] = curR + (nextR - curR) * frac;
        f += step;
        ++j;
    }
    // When the output cap cut the chunk short (input below 6 kHz), the rest of
    // it is dropped: the next chunk starts no earlier than this one's last frame.
    state.t = std::max(f - static_cast<double>(n), -1.0);
    state.prevL = inL[n - 1];
    state.prevR = inR[n - 1];
    return j;
}

bool AudioIngest::ingest(const AudioSample& sample, SourceFIFO& fifo, const MediaClock& clock)
{
    if (!sample.valid || !sample.dataReady || !sample.format)
        return false;
    const AudioFormat& format = *sample.format;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!format.linearPCM || !(format.sampleRate > 0) || format.channelCount == 0)
        return false;
    const int64_t frames = sample.frameCount;
    if (frames < 1 || !sample.presentationTime || sample.presentationTime->timescale <= 0)
        return false;
    if (sample.buffers.empty() || sample.buffers.size() > maxBuffers)
        return false;

    const double rate = format.sampleRate;
    SourceFIFO::Resampler& rs = fifo.resampler;
    // Frames and phase from another rate must not leak into the interpolation. The reset clears
    // lastInputRate as well, so it is set afterwards.
    if (rate != rs.lastInputRate) {
        rs = {};
        rs.lastInputRate = rate;
    }
    const int64_t pos = audioPosition(*sample.presentationTime);
    const double step = rate / audioSampleRate;
    if (!fifo.epochResolved) {
        fifo.epochResolved = true;
        const int64_t now = audioPosition(clock.now());
        const int64_t duration = std::llround(static_cast<double>(frames) / step);
        // Only a source's first accepted sample decides this. If its timestamps are too far from
        // the clock, the offset makes that sample end now: with pos 1000, now 500000 and duration
        // 1024 it starts at 498976. Later samples keep the same offset and so their spacing.
        if (std::llabs(now - pos) > epochThreshold)
            fifo.epochOffset = now - (pos + duration);
    }
    const int64_t start = pos + fifo.epochOffset;

    for (int64_t u = 0; u < frames; u += chunkFrames) {
        const int64_t n = std::min(chunkFrames, frames - u);
        // Chunks already written stay in the FIFO, and the call still returns true.
        if (!loadInput(format, sample.buffers, u, n, m_inL.get(), m_inR.get()))
            break;
        // Computed from u each time instead of adding up rounded lengths, so rounding errors do
        // not build up. With step 0.5, input frame 960 lies 1920 output frames after start.
        const int64_t chunkPos = start + std::llround(static_cast<double>(u) / step);
        if (rate == audioSampleRate) {
            fifo.write(m_inL.get(), m_inR.get(), n, chunkPos);
        } else {
            const int64_t produced = resampleChunk(rs, m_inL.get(), m_inR.get(), n, step, m_rsL.get(), m_rsR.get(),
                                                   maxResampledFrames);
            fifo.write(m_rsL.get(), m_rsR.get(), produced, chunkPos);
        }
    }
    return true;
}
