#include "engine/AudioPipeline.h"

#include "engine/AudioMixer.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"

AudioPipeline::AudioPipeline(std::optional<QString> microphoneID, RecordingEngine::LevelsCallback onLevels,
                             RecordingEngine::MixedAudioCallback onMixedAudio)
    : m_queue(std::make_unique<SerialQueue>("Velkor.audio"))
    , m_screenQueue(std::make_unique<SerialQueue>("Velkor.audio.screen"))
    , m_microphoneID(std::move(microphoneID))
    , m_onLevels(onLevels)
    , m_mixer(std::make_unique<AudioMixer>(std::move(onLevels), std::move(onMixedAudio)))
    , m_clock(HostClock::shared())
{
}

AudioPipeline::~AudioPipeline()
{
    // The stream goes first: it posts to the queues and calls back into us.
    m_stream.reset();
}

void AudioPipeline::start(CaptureSystem& capture, const ShareableDisplay& display,
                          std::vector<ShareableApplication> excludedApplications)
{
    const ContentFilter filter = ContentFilter::display(display, std::move(excludedApplications));
    StreamConfiguration configuration;
    configuration.width = 64;
    configuration.height = 64;
    configuration.minimumFrameInterval = { 1, 2 };
    configuration.showsCursor = false;
    configuration.queueDepth = 3;
    configuration.capturesAudio = true;
    configuration.sampleRate = audioSampleRate;
    configuration.channelCount = 2;
    configuration.excludesCurrentProcessAudio = true;
    configuration.capturesMicrophone = m_microphoneID.has_value();
    configuration.microphoneCaptureDeviceID = m_microphoneID;

    std::unique_ptr<CaptureStream> stream = capture.makeStream(filter, configuration, weak_from_this());
    try {
        stream->addOutput(weak_from_this(), StreamOutputType::screen, *m_screenQueue);
        stream->addOutput(weak_from_this(), StreamOutputType::audio, *m_queue);
        if (m_microphoneID)
            stream->addOutput(weak_from_this(), StreamOutputType::microphone, *m_queue);
        stream->startCapture();
    } catch (...) {
        throw CaptureError::mapped(std::current_exception());
    }
    m_stream = std::move(stream);
    auto clock = m_stream->synchronizationClock();
    if (!clock)
        clock = HostClock::shared();
    hop(*m_queue, [this, clock] { startTimer(clock); });
}

void AudioPipeline::stop()
{
    if (m_stream) {
        try {
            m_stream->stopCapture();
        } catch (...) {
        }
    }
    m_stream.reset();
    hop(*m_queue, [this] { stopTimer(); });
}

void AudioPipeline::startTimer(std::shared_ptr<const MediaClock> clock)
{
    m_clock = clock;
    m_mixer->setClock(std::move(clock));
    // A timer never keeps its pipeline alive.
    m_timer = m_queue->startTimer(std::chrono::milliseconds(10), [weak = weak_from_this()] {
        if (auto pipeline = weak.lock())
            pipeline->m_mixer->tick();
    });
}

void AudioPipeline::stopTimer()
{
    if (m_timer) {
        m_queue->cancelTimer(*m_timer);
        m_timer.reset();
    }
    // The meters fall to zero.
    if (m_onLevels)
        m_onLevels(ChannelLevel {}, ChannelLevel {});
}

void AudioPipeline::didOutputAudioSample(const AudioSamplePtr& sample, StreamOutputType type)
{
    m_mixer->ingest(*sample, type == StreamOutputType::audio);
}

void AudioPipeline::streamDidStop(const PlatformError&)
{
    // Noted so that the next monitoring or recording start builds a new pipeline
    // instead of recording silence from this one.
    m_stoppedByItself = true;
}
