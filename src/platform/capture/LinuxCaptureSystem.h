#pragma once

#include "platform/CaptureStream.h"
#include "platform/PermissionBroker.h"

#include <memory>
#include <string>

class PulseConnection;

// The desktop's capture services: X11 for the screen, PulseAudio for sound.
class LinuxCaptureSystem final : public CaptureSystem {
public:
    // An empty server means the session's sound server.
    explicit LinuxCaptureSystem(std::string pulseServer = {});
    ~LinuxCaptureSystem() override;

    ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
    std::map<uint32_t, QString> screenNames() override;
    std::vector<MicrophoneInfo> microphones() override;
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;

    const std::shared_ptr<PulseConnection>& pulse() const { return m_pulse; }

private:
    std::shared_ptr<PulseConnection> m_pulse;
};

// X11 asks for no screen permission; a Wayland session without X11 is refused.
// The microphone is allowed when the sound server takes our connection. Cameras
// are allowed unless every camera node refuses us.
class LinuxPermissionBroker final : public PermissionBroker {
public:
    explicit LinuxPermissionBroker(std::shared_ptr<PulseConnection> pulse);

    bool preflightScreenCaptureAccess() override;
    void requestScreenCaptureAccess() override { }
    Status authorizationStatus(MediaType type) override;
    bool requestAccess(MediaType type) override;

private:
    std::shared_ptr<PulseConnection> m_pulse;
};
