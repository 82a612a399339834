#pragma once

#include "platform/CaptureStream.h"
#include "platform/threading/SerialQueue.h"

#include <atomic>
#include <memory>
#include <mutex>

class PortalScreenCapture;
class PulseConnection;
class PulseRecordStream;
class X11ScreenCapture;

// The desktop's capture stream: the X11 screen capture when a screen output is
// added (or the portal's stream for what the desktop granted), the default output's monitor for the system audio, and the chosen
// source for the microphone. Every part stamps on the host clock. Leaving this
// app's own audio out is not possible with a monitor and is not needed: the app
// plays no sound.
class LinuxCaptureStream final : public CaptureStream {
public:
    LinuxCaptureStream(std::shared_ptr<PulseConnection> pulse, ContentFilter filter, StreamConfiguration configuration,
                       std::weak_ptr<CaptureStreamDelegate> delegate);
    ~LinuxCaptureStream() override;

    void addOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type, SerialQueue& queue) override;
    void startCapture() override;
    void stopCapture() override;
    std::shared_ptr<const MediaClock> synchronizationClock() const override;
    ScreenCaptureCounts screenCaptureCounts() const override;

private:
    struct Output {
        std::weak_ptr<StreamOutput> receiver;
        StreamOutputType type;
        SerialQueue* queue;
    };

    bool hasOutput(StreamOutputType type) const;
    void post(const ScreenSamplePtr& sample) const;
    void post(const AudioSamplePtr& sample, StreamOutputType type) const;
    void stoppedByItself(StreamOutputType part, const PlatformError& error);
    void stopParts();

    std::shared_ptr<PulseConnection> m_pulse;
    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    std::weak_ptr<CaptureStreamDelegate> m_delegate;
    std::vector<Output> m_outputs;
    bool m_started = false;
    // One flag per part: each reports its own stop once.
    std::atomic<bool> m_reportedStop[3] = {};

    std::unique_ptr<X11ScreenCapture> m_screen;
    std::unique_ptr<PortalScreenCapture> m_portalScreen;
    ScreenCaptureCounts m_stoppedScreenCounts; // the last screen capture's, once it is gone
    std::unique_ptr<PulseRecordStream> m_system;
    std::unique_ptr<PulseRecordStream> m_microphone;
    // The delegate hears of a stop here, away from the capture threads.
    SerialQueue m_events { "Orvane.capture.events" };
};
