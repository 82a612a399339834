/*
 * Runs up to three capture parts, for screen, system audio and microphone, and passes their
 * samples to the registered outputs. Outputs are added first; startCapture() then builds the parts
 * that have an output and starts them. Samples go through post() onto each output's own queue,
 * while a part that ends by itself goes through stoppedByItself() to the delegate. stopParts() is
 * the common teardown for a failed start, a stop and destruction.
 */
#include "platform/capture/LinuxCaptureStream.h"
#include "platform/logging/LogCategories.h"

#include "platform/portal/PortalScreenCapture.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"
#include "platform/x11/X11ScreenCapture.h"

#include <algorithm>

LinuxCaptureStream::LinuxCaptureStream(std::shared_ptr<PulseConnection> pulse, ContentFilter filter,
                                       StreamConfiguration configuration, std::weak_ptr<CaptureStreamDelegate> delegate)
    : m_pulse(std::move(pulse))
    , m_filter(std::move(filter))
    , m_configuration(std::move(configuration))
    , m_delegate(std::move(delegate))
{
}

LinuxCaptureStream::~LinuxCaptureStream()
{
    stopParts();
}

// The list has no lock and post() walks it whenever a sample arrives, so it must not grow while
// parts run. The queue is kept as a plain pointer and has to outlive its use here.
void LinuxCaptureStream::addOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type, SerialQueue& queue)
{
    if (m_started)
        throw PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::failed,
                            QStringLiteral("Outputs cannot be added to a running stream"));
    m_outputs.push_back({ std::move(output), type, &queue });
}

bool LinuxCaptureStream::hasOutput(StreamOutputType type) const
{
    return std::any_of(m_outputs.begin(), m_outputs.end(), [type](const Output& o) { return o.type == type; });
}

void LinuxCaptureStream::post(const ScreenSamplePtr& sample) const
{
    for (const Output& output : m_outputs) {
        if (output.type != StreamOutputType::screen)
            continue;
        // The block copies the weak receiver and the sample and does not capture the stream, so it
        // can still run after the stream is gone. A receiver that has died by then simply misses
        // the sample.
        output.queue->async([receiver = output.receiver, sample] {
            if (auto strong = receiver.lock())
                strong->didOutputScreenSample(sample);
        });
    }
}

void LinuxCaptureStream::post(const AudioSamplePtr& sample, StreamOutputType type) const
{
    for (const Output& output : m_outputs) {
        if (output.type != type)
            continue;
        output.queue->async([receiver = output.receiver, sample, type] {
            if (auto strong = receiver.lock())
                strong->didOutputAudioSample(sample, type);
        });
    }
}

void LinuxCaptureStream::stoppedByItself(StreamOutputType part, const PlatformError& error)
{
    // exchange() returns the old value, so only the first caller for a part sees false and goes
    // on, even when two threads arrive together. The part's number indexes both the flags and the
    // names below, so the order of the names must follow the enumerators.
    if (m_reportedStop[static_cast<int>(part)].exchange(true))
        return;
    const char* names[] = { "screen", "system audio", "microphone" };
    qCWarning(captureLog).noquote() << "The" << names[static_cast<int>(part)] << "part of a capture stopped by itself:"
                                    << error.description();
    // Captures copies instead of this, and locks the delegate only when the block runs, so a
    // delegate that is gone is skipped.
    m_events.async([delegate = m_delegate, part, error] {
        if (auto strong = delegate.lock())
            strong->streamDidStop(part, error);
    });
}

void LinuxCaptureStream::startCapture()
{
    if (m_started)
        throw PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::failed,
                            QStringLiteral("The stream is already running"));
    // Makes the stop handler for one part. The handler holds a bare this, as do the sample
    // callbacks below, so the parts must not outlive the stream; the destructor stops and releases
    // them first.
    const auto stopped = [this](StreamOutputType part) {
        return [this, part](const PlatformError& error) { stoppedByItself(part, error); };
    };
    try {
        if (m_configuration.capturesMicrophone && hasOutput(StreamOutputType::microphone)) {
            // Only a source the server lists now is opened, whatever the ID's origin.
            const std::string id = m_configuration.microphoneCaptureDeviceID.value_or(QString()).toStdString();
            const auto sources = m_pulse->sources();
            const bool listed = std::any_of(sources.begin(), sources.end(), [&id](const MicrophoneInfo& source) {
                return source.uniqueID.toStdString() == id;
            });
            // An ID that is not listed counts as 0 channels and so ends in the same error as a
            // source that reports none. A missing ID becomes an empty string and takes the same
            // path unless a source is listed under it.
            const int channels = listed ? m_pulse->sourceChannels(id) : 0;
            if (channels <= 0)
                throw PlatformError(PulseConnection::errorDomain, CaptureStreamErrors::failed,
                                    QStringLiteral("The microphone is not available"));
            m_microphone = std::make_unique<PulseRecordStream>(
                m_pulse, id, false, channels,
                [this](AudioSamplePtr sample) { post(sample, StreamOutputType::microphone); },
                stopped(StreamOutputType::microphone));
        }
        if (m_configuration.capturesAudio && hasOutput(StreamOutputType::audio)) {
            // The channel count is held to mono or stereo: 6 becomes 2 and 0 becomes 1.
            m_system = std::make_unique<PulseRecordStream>(
                m_pulse, "@DEFAULT_MONITOR@", true, std::clamp(m_configuration.channelCount, 1, 2),
                [this](AudioSamplePtr sample) { post(sample, StreamOutputType::audio); },
                stopped(StreamOutputType::audio));
        }
        // A granted session takes precedence over X11, so at most one of the two screen parts
        // exists, which screenCaptureCounts() relies on.
        if (hasOutput(StreamOutputType::screen) && m_filter.grantedSession()) {
            m_portalScreen = std::make_unique<PortalScreenCapture>(
                m_filter.grantedSession(), m_configuration, [this](ScreenSamplePtr sample) { post(sample); },
                stopped(StreamOutputType::screen));
        } else if (hasOutput(StreamOutputType::screen)) {
            m_screen = std::make_unique<X11ScreenCapture>(
                m_filter, m_configuration, [this](ScreenSamplePtr sample) { post(sample); },
                stopped(StreamOutputType::screen));
        }
        // Starting begins only once every wanted part is built, so an unavailable microphone
        // throws before anything has been started.
        if (m_system)
            m_system->start();
        if (m_microphone)
            m_microphone->start();
        if (m_screen)
            m_screen->start();
        if (m_portalScreen)
            m_portalScreen->start();
    } catch (...) {
        // Nothing that did connect stays connected.
        stopParts();
        throw;
    }
    // Set last, so that after a failed start outputs can still be added and startCapture() can be
    // called again.
    m_started = true;
}

void LinuxCaptureStream::stopCapture()
{
    stopParts();
    m_started = false;
}

// Can be called repeatedly, and with only some parts built, since absent parts are skipped. The
// parts are all stopped before the first is released. The screen counts are read after stop() and
// before the reset, the last moment they can be had; a call with no screen part leaves the earlier
// counts in place.
void LinuxCaptureStream::stopParts()
{
    if (m_microphone)
        m_microphone->stop();
    if (m_system)
        m_system->stop();
    if (m_screen) {
        m_screen->stop();
        m_stoppedScreenCounts = m_screen->counts();
    }
    if (m_portalScreen) {
        m_portalScreen->stop();
        m_stoppedScreenCounts = m_portalScreen->counts();
    }
    m_microphone.reset();
    m_system.reset();
    m_screen.reset();
    m_portalScreen.reset();
}

// Asks the running screen part, and falls back to the counts saved by stopParts() when there is
// none.
ScreenCaptureCounts LinuxCaptureStream::screenCaptureCounts() const
{
    if (m_screen)
        return m_screen->counts();
    return m_portalScreen ? m_portalScreen->counts() : m_stoppedScreenCounts;
}

std::shared_ptr<const MediaClock> LinuxCaptureStream::synchronizationClock() const
{
    return HostClock::shared();
}
