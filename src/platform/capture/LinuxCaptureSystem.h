#pragma once

#include "platform/CaptureStream.h"
#include "platform/PermissionBroker.h"

#include <memory>
#include <string>

class PulseConnection;
class ScreenCastPortal;

// Whether the session is a Wayland one, where the screen is shared only through
// the desktop's portal (an X11 server beside it holds only XWayland's windows).
bool waylandSession();

// The desktop's capture services: X11 for the screen, or on Wayland the
// desktop's screen-cast portal and PipeWire; PulseAudio for sound.
class LinuxCaptureSystem final : public CaptureSystem {
public:
    // An empty server means the session's sound server.
    explicit LinuxCaptureSystem(std::string pulseServer = {});
    ~LinuxCaptureSystem() override;

    // On Wayland: the dialog and the choices the desktop let us keep.
    ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
    std::map<uint32_t, QString> screenNames() override;
    std::vector<MicrophoneInfo> microphones() override;
    void setSoundServerBackHandler(std::function<void()> handler) override;
    // A kept choice whose token the desktop refuses is forgotten and the dialog
    // asked instead.
    ContentFilter resolve(const ContentFilter& filter, const KeptChoiceLost& lost = {}) override;
    // On Wayland, the portal's dialog.
    void setDialogParent(QString handle) override;
    void setOnDialog(std::function<void(bool open)> dialog) override;
    void closeDialog() override;
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;

    const std::shared_ptr<PulseConnection>& pulse() const { return m_pulse; }

private:
    std::shared_ptr<PulseConnection> m_pulse;
    // On Wayland only.
    std::unique_ptr<ScreenCastPortal> m_portal;
};

// X11 asks for no screen permission; on Wayland the desktop must have a
// screen-cast portal (it asks the user itself when a recording starts).
// The microphone is allowed when the sound server takes our connection. Cameras
// are allowed unless every camera node refuses us.
class LinuxPermissionBroker final : public PermissionBroker {
public:
    explicit LinuxPermissionBroker(std::shared_ptr<PulseConnection> pulse);
    ~LinuxPermissionBroker() override;

    bool preflightScreenCaptureAccess() override;
    void requestScreenCaptureAccess() override { }
    Status authorizationStatus(MediaType type) override;
    bool requestAccess(MediaType type) override;

private:
    std::shared_ptr<PulseConnection> m_pulse;
    // On Wayland only.
    std::unique_ptr<ScreenCastPortal> m_portal;
};
