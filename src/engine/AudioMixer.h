#pragma once

#include "core/RecordingEngine.h"
#include "engine/AudioIngest.h"
#include "engine/RecordingSession.h"
#include "engine/SourceFIFO.h"
#include "platform/threading/MediaClock.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

// Mixes the microphone and the system audio 200 ms behind its clock on a 10 ms
// tick: limits the sum, reports the raw peaks about every 40 ms and, while a
// recording is attached, writes each source to its WAV track from time zero on
// and hands the limited mix to onMixedAudio. Everything runs on the audio
// queue. A tick allocates nothing but the buffer handed to onMixedAudio.
class AudioMixer {
public:
    static constexpr int64_t delayFrames = 9'600;
    static constexpr int64_t catchUpFrames = 240'000;
    static constexpr int64_t chunkFrames = 1'024;
    static constexpr int64_t levelFrames = 1'600;
    static constexpr float limiterCeiling = 0.98f;
    static constexpr float limiterRelease = 0.0002f;

    AudioMixer(RecordingEngine::LevelsCallback onLevels, RecordingEngine::MixedAudioCallback onMixedAudio,
               std::shared_ptr<const MediaClock> clock = HostClock::shared());

    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The audio stream's clock, once the pipeline runs.
    void setClock(std::shared_ptr<const MediaClock> clock) { m_clock = std::move(clock); }
    const std::shared_ptr<const MediaClock>& clock() const { return m_clock; }

    // One captured buffer of the system audio or the microphone.
    void ingest(const AudioSample& sample, bool isSystem);
    void tick();

    // The clock's present as a 48 kHz position.
    int64_t currentPosition() const { return audioPosition(m_clock->now()); }

    void attach(RecordingSessionRef session) { m_session = std::move(session); }
    void detach() { m_session.reset(); }
    const RecordingSessionRef& session() const { return m_session; }

    // Mixes up to position, then closes the tracks, detaches the recording and
    // calls completion, all on the audio queue. Ticks at once.
    void stopMixing(int64_t position, std::function<void()> completion);

    const SourceFIFO& micFIFO() const { return m_mic; }
    const SourceFIFO& sysFIFO() const { return m_sys; }
    std::optional<int64_t> mixPosition() const { return m_mixPos; }
    float limiterGain() const { return m_limiterGain; }

private:
    struct PendingStop {
        int64_t position;
        std::function<void()> completion;
    };

    void mixChunk(int64_t at, int64_t count);
    void writeToSession(RecordingSession& session, int64_t at, int64_t count);
    // Tells the track which frames of from..to−1 its source did not hold.
    static void noteGaps(WavTrack& track, const SourceFIFO& source, int64_t from, int64_t to, int64_t t0);

    RecordingEngine::LevelsCallback m_onLevels;
    RecordingEngine::MixedAudioCallback m_onMixedAudio;
    std::shared_ptr<const MediaClock> m_clock;
    RecordingSessionRef m_session;
    std::optional<PendingStop> m_pendingStop;
    SourceFIFO m_mic;
    SourceFIFO m_sys;
    AudioIngest m_ingest;
    std::optional<int64_t> m_mixPos;
    float m_limiterGain = 1.0f;
    // The highest absolute sample of each channel since the last report.
    struct Peaks {
        float micLeft = 0;
        float micRight = 0;
        float systemLeft = 0;
        float systemRight = 0;
    };
    Peaks m_peaks;
    int64_t m_framesSinceLevel = 0;
    int m_micSourceChannels = 0;
    // One chunk of each source as read from its FIFO, and the limited mix.
    std::array<float, chunkFrames> m_micLeft {}, m_micRight {}, m_systemLeft {}, m_systemRight {};
    std::array<float, chunkFrames> m_mixLeft {}, m_mixRight {};
};
