#pragma once

#include "core/RecordingEngine.h"
#include "platform/CaptureStream.h"
#include "platform/threading/SerialQueue.h"

#include <atomic>
#include <memory>
#include <optional>

class AudioMixer;

// The audio-only capture stream and its mixer: system audio and, when a
// microphone is chosen, the microphone, both delivered on "Velkor.audio", which
// is also where the mixer's strict 10 ms timer runs. The stream's screen frames
// arrive on "Velkor.audio.screen" and are dropped. Started at most once; a
// stopped pipeline is replaced, never restarted. Always held by shared_ptr.
class AudioPipeline final : public StreamOutput,
                            public CaptureStreamDelegate,
                            public std::enable_shared_from_this<AudioPipeline> {
public:
    AudioPipeline(std::optional<QString> microphoneID, RecordingEngine::LevelsCallback onLevels,
                  RecordingEngine::MixedAudioCallback onMixedAudio);
    ~AudioPipeline() override;

    const std::optional<QString>& microphoneID() const { return m_microphoneID; }
    SerialQueue& queue() { return *m_queue; }
    // Touched on queue() only.
    AudioMixer& mixer() { return *m_mixer; }

    // Captures the display's audio, leaving out the given applications. Throws a
    // CaptureError; after a failure nothing stays connected.
    void start(CaptureSystem& capture, const ShareableDisplay& display,
               std::vector<ShareableApplication> excludedApplications);
    // Never fails; ends with one report of zero levels.
    void stop();

    // What the mixer's positions are on: the stream's clock, else the host clock.
    std::shared_ptr<const MediaClock> clock() const { return m_clock; }
    // The stream ended without being asked (sound server gone, device removed).
    bool stoppedByItself() const { return m_stoppedByItself; }

    void didOutputAudioSample(const AudioSamplePtr& sample, StreamOutputType type) override;
    void streamDidStop(const PlatformError& error) override;

private:
    void startTimer(std::shared_ptr<const MediaClock> clock);
    void stopTimer();

    // The queues outlive everything that posts to them.
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<SerialQueue> m_screenQueue;
    std::optional<QString> m_microphoneID;
    RecordingEngine::LevelsCallback m_onLevels;
    std::unique_ptr<AudioMixer> m_mixer;
    std::shared_ptr<const MediaClock> m_clock;
    std::optional<SerialQueue::TimerID> m_timer;
    std::atomic<bool> m_stoppedByItself = false;
    std::unique_ptr<CaptureStream> m_stream;
};
