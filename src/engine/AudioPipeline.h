#pragma once

#include "core/RecordingEngine.h"
#include "platform/CaptureStream.h"
#include "platform/threading/Guarded.h"
#include "platform/threading/SerialQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class AudioMixer;

// The audio-only capture stream and its mixer: system audio and, when a
// microphone is chosen, the microphone, both delivered on "Velkor.audio", which
// is also where the mixer's strict 10 ms timer runs. The stream's screen frames
// arrive on "Velkor.audio.screen" and are dropped. Started at most once; a
// stopped pipeline is replaced, never restarted. Always held by shared_ptr.
//
// When the sound server goes away (or a microphone is unplugged), the audio
// parts that stopped can be captured again by a stream of their own while the
// mixer goes on: the mixer's sources are placed by time, so the gap in the
// audio is the outage and no more. start(), stop() and restoreLostOutputs()
// run on the engine's control thread only.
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

    // Captures the display's audio (the session's, without a display), leaving out the given applications. Throws a
    // CaptureError; after a failure nothing stays connected.
    void start(CaptureSystem& capture, const std::optional<ShareableDisplay>& display,
               std::vector<ShareableApplication> excludedApplications);
    // Never fails; ends with one report of zero levels.
    void stop();

    // What the mixer's positions are on: the stream's clock, else the host clock.
    std::shared_ptr<const MediaClock> clock() const;
    // An audio part stopped without being asked (sound server gone, device
    // removed) and has not been captured again.
    bool stoppedByItself() const;

    // Told, on a thread of the stream, of each audio part that stopped by itself
    // (audio or microphone) and where on the clock. Cleared before the pipeline's
    // owner goes away.
    using LossHandler = std::function<void(StreamOutputType part, int64_t position)>;
    void setLossHandler(LossHandler handler);
    // Captures the stopped parts again with a stream of their own; returns the
    // parts now captured again (none when none had stopped). Throws a
    // CaptureError when the stream cannot start; the lost parts stay lost.
    std::vector<StreamOutputType> restoreLostOutputs();

    void didOutputAudioSample(const AudioSamplePtr& sample, StreamOutputType type) override;
    // Only the audio parts count: the screen part exists only because a stream
    // needs one, and its frames are dropped.
    void streamDidStop(StreamOutputType output, const PlatformError& error) override;

private:
    // A stream of the display's audio for the given parts (the screen part too
    // for the first stream), started. Throws a CaptureError.
    std::unique_ptr<CaptureStream> startStream(bool withScreen, bool withAudio, bool withMicrophone);

    void startTimer(std::shared_ptr<const MediaClock> clock);
    void stopTimer();

    // The queues outlive everything that posts to them.
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<SerialQueue> m_screenQueue;
    std::optional<QString> m_microphoneID;
    RecordingEngine::LevelsCallback m_onLevels;
    std::unique_ptr<AudioMixer> m_mixer;
    std::optional<SerialQueue::TimerID> m_timer;

    // What start() was given, for the streams that capture lost parts again.
    CaptureSystem* m_capture = nullptr;
    std::optional<ContentFilter> m_filter;

    // Read by the stream's threads.
    struct Loss {
        std::shared_ptr<const MediaClock> clock;
        std::set<StreamOutputType> lost;
    };
    Guarded<Loss> m_loss;
    std::mutex m_handlerMutex;
    LossHandler m_onLoss;

    // The first stream, then one per restoration.
    std::vector<std::unique_ptr<CaptureStream>> m_streams;
};
