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
        const int64_t n = std::min(chunkFrames, target - c);
        mixChunk(c, n);
        c += n;
    }
    m_mixPos = c;
    if (m_pendingStop && *m_mixPos >= m_pendingStop->position) {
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
    m_mic.read(m_mL.data(), m_mR.data(), count, at);
    m_sys.read(m_sL.data(), m_sR.data(), count, at);
    float g = m_limiterGain;
    for (int64_t i = 0; i < count; ++i) {
        m_peaks[0] = std::max(m_peaks[0], std::fabs(m_mL[i]));
        m_peaks[1] = std::max(m_peaks[1], std::fabs(m_mR[i]));
        m_peaks[2] = std::max(m_peaks[2], std::fabs(m_sL[i]));
        m_peaks[3] = std::max(m_peaks[3], std::fabs(m_sR[i]));
        const float sumL = m_mL[i] + m_sL[i];
        const float sumR = m_mR[i] + m_sR[i];
        const float m = std::max(std::fabs(sumL), std::fabs(sumR));
        if (g * m > limiterCeiling)
            g = limiterCeiling / m;
        else
            g = g + (1.0f - g) * limiterRelease;
        m_oL[i] = sumL * g;
        m_oR[i] = sumR * g;
    }
    m_limiterGain = g;

    m_framesSinceLevel += count;
    if (m_framesSinceLevel >= levelFrames) {
        m_framesSinceLevel = 0;
        if (m_onLevels) {
            const auto clamped = [](float v) { return std::min(v, 1.0f); };
            m_onLevels(ChannelLevel { clamped(m_peaks[0]), clamped(m_peaks[1]) },
                       ChannelLevel { clamped(m_peaks[2]), clamped(m_peaks[3]) });
        }
        m_peaks = {};
    }
    if (m_session)
        writeToSession(*m_session, at, count);
}

void AudioMixer::writeToSession(RecordingSession& session, int64_t at, int64_t count)
{
    const int64_t t0 = session.t0Pos.load();
    if (t0 == RecordingSession::unsetPosition)
        return;
    int64_t end = session.stopPos.load();
    if (m_pendingStop)
        end = std::min(end, m_pendingStop->position);
    const int64_t from = std::max(at, t0);
    const int64_t to = std::min(end, at + count);
    if (from >= to)
        return;
    const int64_t length = to - from;
    const int64_t rel = from - t0;
    const int64_t off = from - at;

    session.openTracks(m_micSourceChannels < 2 ? 1 : 2);
    if (session.micTrack)
        session.micTrack->write(m_mL.data() + off, m_mR.data() + off, length, rel);
    if (session.sysTrack)
        session.sysTrack->write(m_sL.data() + off, m_sR.data() + off, length, rel);

    if (m_onMixedAudio) {
        auto buffer = std::make_shared<AudioBuffer>(length);
        std::memcpy(buffer->channel(0), m_oL.data() + off, static_cast<size_t>(length) * sizeof(float));
        std::memcpy(buffer->channel(1), m_oR.data() + off, static_cast<size_t>(length) * sizeof(float));
        m_onMixedAudio(std::move(buffer), static_cast<double>(rel) / 48'000.0);
    }
}
