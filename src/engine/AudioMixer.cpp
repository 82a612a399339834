/*
 * Captured samples go into one of two FIFOs, and every tick moves a read position up to a fixed
 * delay behind the clock's present, one chunk at a time. A chunk is read from both FIFOs into
 * member buffers, metered, limited and, while a recording is attached, written out from those same
 * buffers. The limiter gain, the peaks and the read position carry over from chunk to chunk. A
 * requested stop waits until the read position has reached it, and only then are the tracks
 * closed.
 */
#include "engine/AudioMixer.h"

#include "engine/WavTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AudioMixer::AudioMixer(RecordingEngine::LevelsCallback onLevels, RecordingEngine::MixedAudioCallback onMixedAudio,
                       std::shared_ptr<const MediaClock> clock)
    : m_onLevels(std::move(onLevels))
    , m_onMixedAudio(std::move(onMixedAudio))
    , m_clock(std::move(clock))
{
}

void AudioMixer::ingest(const AudioSample& sample, bool isSystem)
{
    if (m_ingest.ingest(sample, isSystem ? m_sys : m_mic, *m_clock) && !isSystem)
        m_micSourceChannels = static_cast<int>(sample.format->channelCount);
}

void AudioMixer::tick()
{
    const int64_t target = currentPosition() - delayFrames;
    // The first tick only fixes where mixing starts and returns before the stop check, so a stop
    // requested before it has to wait for a later tick.
    if (!m_mixPos) {
        m_mixPos = target;
        return;
    }
    int64_t c = *m_mixPos;
    // After a stall of more than 5 s only the last chunk before the target is
    // mixed, so that one tick never has to catch up a long stretch.
    if (target - c > catchUpFrames)
        c = target - chunkFrames;
    while (c < target) {
        // A regular 10 ms tick mixes one chunk of 480 frames; 2,500 frames behind gives 1,024,
        // 1,024 and 452. The member buffers hold chunkFrames, so count must not exceed that.
        const int64_t n = std::min(chunkFrames, target - c);
        mixChunk(c, n);
        c += n;
    }
    m_mixPos = c;
    if (m_pendingStop && *m_mixPos >= m_pendingStop->position) {
        // Moved out before the reset would destroy it. With the stop already cleared, the
        // completion can request another one.
        auto completion = std::move(m_pendingStop->completion);
        m_pendingStop.reset();
        if (m_session) {
            m_session->closeTracks();
            m_session.reset();
        }
        if (completion)
            completion();
    }
}

void AudioMixer::stopMixing(int64_t position, std::function<void()> completion)
{
    m_pendingStop = PendingStop { position, std::move(completion) };
    tick();
}

void AudioMixer::mixChunk(int64_t at, int64_t count)
{
    m_mic.read(m_micLeft.data(), m_micRight.data(), count, at);
    m_sys.read(m_systemLeft.data(), m_systemRight.data(), count, at);
    float g = m_limiterGain;
    for (int64_t i = 0; i < count; ++i) {
        m_peaks.micLeft = std::max(m_peaks.micLeft, std::fabs(m_micLeft[i]));
        m_peaks.micRight = std::max(m_peaks.micRight, std::fabs(m_micRight[i]));
        m_peaks.systemLeft = std::max(m_peaks.systemLeft, std::fabs(m_systemLeft[i]));
        m_peaks.systemRight = std::max(m_peaks.systemRight, std::fabs(m_systemRight[i]));
        const float sumL = m_micLeft[i] + m_systemLeft[i];
        const float sumR = m_micRight[i] + m_systemRight[i];
        const float m = std::max(std::fabs(sumL), std::fabs(sumR));
        // One gain serves both channels, which keeps the stereo balance. A peak of 1.4 at gain 1
        // drops the gain to 0.98 / 1.4 = 0.7 within the same frame; after that it creeps back by
        // 0.02 % of the missing part, first to 0.70006.
        if (g * m > limiterCeiling)
            g = limiterCeiling / m;
        else
            g = g + (1.0f - g) * limiterRelease;
        m_mixLeft[i] = sumL * g;
        m_mixRight[i] = sumR * g;
    }
    m_limiterGain = g;

    // The count restarts at zero instead of keeping the excess, so 480-frame ticks report after
    // 1,920 frames, which is 40 ms, and not after 1,600.
    m_framesSinceLevel += count;
    if (m_framesSinceLevel >= levelFrames) {
        m_framesSinceLevel = 0;
        if (m_onLevels) {
            const auto clamped = [](float v) { return std::min(v, 1.0f); };
            m_onLevels(ChannelLevel { clamped(m_peaks.micLeft), clamped(m_peaks.micRight) },
                       ChannelLevel { clamped(m_peaks.systemLeft), clamped(m_peaks.systemRight) });
        }
        m_peaks = {};
    }
    if (m_session)
        writeToSession(*m_session, at, count);
}

void AudioMixer::noteGaps(WavTrack& track, const SourceFIFO& source, int64_t from, int64_t to, int64_t t0)
{
    // With from 1,000, to 1,480 and a source holding 1,100 to 1,300, the gaps are 1,000 to 1,100
    // and 1,300 to 1,480. An empty source makes the whole range the first gap and leaves the
    // second empty.
    const int64_t heldFrom = source.hasData() ? std::clamp(source.validStart(), from, to) : to;
    const int64_t heldTo = source.hasData() ? std::clamp(source.writePos(), heldFrom, to) : to;
    track.noteGap(from - t0, heldFrom - t0);
    track.noteGap(heldTo - t0, to - t0);
}

void AudioMixer::writeToSession(RecordingSession& session, int64_t at, int64_t count)
{
    const int64_t t0 = session.t0Pos.load();
    if (t0 == RecordingSession::unsetPosition)
        return;
    int64_t end = session.stopPos.load();
    if (m_pendingStop)
        end = std::min(end, m_pendingStop->position);
    // A chunk may straddle time zero or the stop. With at 10,000, count 480 and t0 10,200, it
    // writes 280 frames from buffer offset 200 to track position 0.
    const int64_t from = std::max(at, t0);
    const int64_t to = std::min(end, at + count);
    if (from >= to)
        return;
    const int64_t length = to - from;
    const int64_t rel = from - t0;
    const int64_t off = from - at;

    // The channel count is 0 until a microphone sample has been accepted, and that case passes 1
    // just as mono does.
    session.openTracks(m_micSourceChannels < 2 ? 1 : 2);
    if (session.micTrack) {
        session.micTrack->write(m_micLeft.data() + off, m_micRight.data() + off, length, rel);
        noteGaps(*session.micTrack, m_mic, from, to, t0);
    }
    if (session.sysTrack) {
        session.sysTrack->write(m_systemLeft.data() + off, m_systemRight.data() + off, length, rel);
        noteGaps(*session.sysTrack, m_sys, from, to, t0);
    }

    if (m_onMixedAudio) {
        // The receiver may keep the buffer, while the member arrays are overwritten by the next
        // chunk, so the mix is copied into a buffer of its own.
        auto buffer = std::make_shared<AudioBuffer>(length);
        std::memcpy(buffer->channel(0), m_mixLeft.data() + off, static_cast<size_t>(length) * sizeof(float));
        std::memcpy(buffer->channel(1), m_mixRight.data() + off, static_cast<size_t>(length) * sizeof(float));
        m_onMixedAudio(std::move(buffer), static_cast<double>(rel) / audioSampleRate);
    }
}
