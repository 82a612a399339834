/*
 * Capture streams feed a mixer through one serial queue: samples arrive on it and the timer ticks
 * on it, so the mixer gets by without a lock. Stops that nobody asked for are reported on the
 * streams' own threads, which is why the lost parts and the clock sit together behind a guard.
 * Restoring takes the lost parts out of there and opens one more stream for just those, built from
 * the capture system and filter that start() stored.
 */
#include "engine/AudioPipeline.h"

#include "engine/AudioMixer.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "platform/logging/LogCategories.h"

// m_onLevels is declared before m_mixer, so the callback is copied for stopTimer() before the
// mixer takes it by move. The host clock in m_loss gives clock() an answer even before start().
AudioPipeline::AudioPipeline(std::optional<QString> microphoneID, RecordingEngine::LevelsCallback onLevels,
                             RecordingEngine::MixedAudioCallback onMixedAudio)
    : m_queue(std::make_unique<SerialQueue>("Velkor.audio"))
    , m_screenQueue(std::make_unique<SerialQueue>("Velkor.audio.screen"))
    , m_microphoneID(std::move(microphoneID))
    , m_onLevels(onLevels)
    , m_mixer(std::make_unique<AudioMixer>(std::move(onLevels), std::move(onMixedAudio)))
    , m_loss(Loss { HostClock::shared(), {} })
{
}

AudioPipeline::~AudioPipeline()
{
    // The streams go first: they post to the queues and call back into us.
    m_streams.clear();
}

std::unique_ptr<CaptureStream> AudioPipeline::startStream(bool withScreen, bool withAudio, bool withMicrophone)
{
    StreamConfiguration configuration;
    // The screen frames are dropped, so they are kept small and rare: 64 by 64 pixels with an
    // interval of 1/2 s, at most two a second.
    configuration.width = 64;
    configuration.height = 64;
    configuration.minimumFrameInterval = { 1, 2 };
    configuration.showsCursor = false;
    configuration.queueDepth = 3;
    configuration.capturesAudio = withAudio;
    configuration.sampleRate = audioSampleRate;
    configuration.channelCount = 2;
    configuration.excludesCurrentProcessAudio = true;
    configuration.capturesMicrophone = withMicrophone;
    configuration.microphoneCaptureDeviceID = withMicrophone ? m_microphoneID : std::nullopt;

    // The pipeline owns its streams, so they get weak references; strong ones would form a cycle
    // that keeps both alive.
    std::unique_ptr<CaptureStream> stream = m_capture->makeStream(*m_filter, configuration, weak_from_this());
    try {
        if (withScreen)
            stream->addOutput(weak_from_this(), StreamOutputType::screen, *m_screenQueue);
        if (withAudio)
            stream->addOutput(weak_from_this(), StreamOutputType::audio, *m_queue);
        if (withMicrophone)
            stream->addOutput(weak_from_this(), StreamOutputType::microphone, *m_queue);
        stream->startCapture();
    } catch (...) {
        // The stream is still a local here, so the throw destroys it and it never enters
        // m_streams.
        throw CaptureError::mapped(std::current_exception());
    }
    return stream;
}

void AudioPipeline::start(CaptureSystem& capture, const std::optional<ShareableDisplay>& display,
                          std::vector<ShareableApplication> excludedApplications)
{
    // Kept as a plain pointer for restoreLostOutputs(), so the capture system must outlive the
    // last call of that method.
    m_capture = &capture;
    // Where the desktop chooses the screen (Wayland) there is no display to name,
    // and the sound needs none.
    m_filter = display ? ContentFilter::display(*display, std::move(excludedApplications)) : ContentFilter::desktopChoice({});
    std::unique_ptr<CaptureStream> stream = startStream(display.has_value(), true, m_microphoneID.has_value());
    auto clock = stream->synchronizationClock();
    m_streams.push_back(std::move(stream));
    if (!clock)
        clock = HostClock::shared();
    // The mixer gets this same clock in startTimer(), so the positions reported by streamDidStop()
    // are on the mixer's time line.
    m_loss.lock()->clock = clock;
    hop(*m_queue, [this, clock] { startTimer(clock); });
}

void AudioPipeline::stop()
{
    // Each stream has its own try block, so one that fails to stop does not keep the others
    // running.
    for (const auto& stream : m_streams) {
        try {
            stream->stopCapture();
        } catch (...) {
            qCWarning(engineLog).noquote() << "Stopping an audio stream failed:"
                                           << VKText::fromError(std::current_exception()).en;
        }
    }
    // With no streams left, a later restoreLostOutputs() returns without starting anything.
    m_streams.clear();
    hop(*m_queue, [this] { stopTimer(); });
}

std::shared_ptr<const MediaClock> AudioPipeline::clock() const
{
    return m_loss.lock()->clock;
}

bool AudioPipeline::stoppedByItself() const
{
    return !m_loss.lock()->lost.empty();
}

void AudioPipeline::setLossHandler(LossHandler handler)
{
    // The loss handler must not call this method itself: it runs with this mutex held, and a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(m_handlerMutex);
    m_onLoss = std::move(handler);
}

std::vector<StreamOutputType> AudioPipeline::restoreLostOutputs()
{
    // Nothing to do, or a pipeline that was stopped meanwhile.
    if (m_loss.lock()->lost.empty() || !m_capture || m_streams.empty())
        return {};
    // Taken before the new stream starts, so that a part it loses again at
    // once is noted again rather than forgotten.
    std::set<StreamOutputType> lost;
    lost.swap(m_loss.lock()->lost);
    const bool audio = lost.count(StreamOutputType::audio) > 0;
    const bool microphone = lost.count(StreamOutputType::microphone) > 0;
    try {
        // Only the lost parts are requested, so a part that is still running is not fed to the
        // mixer twice. The earlier streams stay in the list until stop().
        m_streams.push_back(startStream(false, audio, microphone));
    } catch (...) {
        // Merged rather than assigned, because streamDidStop() may have noted another part while
        // the new stream was starting.
        m_loss.lock()->lost.insert(lost.begin(), lost.end());
        throw;
    }
    return { lost.begin(), lost.end() };
}

void AudioPipeline::startTimer(std::shared_ptr<const MediaClock> clock)
{
    // Set before the timer exists, since the first tick takes its starting position from this
    // clock.
    m_mixer->setClock(std::move(clock));
    // A timer never keeps its pipeline alive.
    m_timer = m_queue->startTimer(std::chrono::milliseconds(10), [weak = weak_from_this()] {
        if (auto pipeline = weak.lock())
            pipeline->m_mixer->tick();
    });
}

void AudioPipeline::stopTimer()
{
    // Without a timer, as when start() failed, only the zero levels are reported.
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
    // Any type other than audio is taken as the microphone.
    m_mixer->ingest(*sample, type == StreamOutputType::audio);
}

void AudioPipeline::streamDidStop(StreamOutputType output, const PlatformError&)
{
    if (output == StreamOutputType::screen)
        return;
    // Declared outside the block so that m_loss is released before the handler runs; otherwise a
    // handler that leads to stoppedByItself() would wait on it. The part is noted first, so it is
    // already in the set when the handler learns of it.
    int64_t position;
    {
        const auto loss = m_loss.lock();
        loss->lost.insert(output);
        position = audioPosition(loss->clock->now());
    }
    // Held while the handler runs, so that clearing it waits for a call in
    // progress; the handler only posts work.
    std::lock_guard lock(m_handlerMutex);
    if (m_onLoss)
        m_onLoss(output, position);
}
