#include "platform/capture/LinuxCaptureSystem.h"

#include "platform/capture/LinuxCaptureStream.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShareableContent.h"

#include <QDir>

#include <cerrno>
#include <unistd.h>

LinuxCaptureSystem::LinuxCaptureSystem(std::string pulseServer)
    : m_pulse(std::make_shared<PulseConnection>(std::move(pulseServer)))
{
}

LinuxCaptureSystem::~LinuxCaptureSystem() = default;

ShareableContent LinuxCaptureSystem::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly)
{
    X11Connection x;
    return queryX11Content(x, excludeDesktopWindows, onScreenWindowsOnly);
}

std::map<uint32_t, QString> LinuxCaptureSystem::screenNames()
{
    try {
        X11Connection x;
        return x11ScreenNames(x);
    } catch (const PlatformError&) {
        return {};
    }
}

std::vector<MicrophoneInfo> LinuxCaptureSystem::microphones()
{
    try {
        return m_pulse->sources();
    } catch (const PlatformError&) {
        return {};
    }
}

std::unique_ptr<CaptureStream> LinuxCaptureSystem::makeStream(const ContentFilter& filter,
                                                              const StreamConfiguration& configuration,
                                                              std::weak_ptr<CaptureStreamDelegate> delegate)
{
    return std::make_unique<LinuxCaptureStream>(m_pulse, filter, configuration, std::move(delegate));
}

LinuxPermissionBroker::LinuxPermissionBroker(std::shared_ptr<PulseConnection> pulse)
    : m_pulse(std::move(pulse))
{
}

bool LinuxPermissionBroker::preflightScreenCaptureAccess()
{
    return !waylandWithoutX11();
}

PermissionBroker::Status LinuxPermissionBroker::authorizationStatus(MediaType type)
{
    if (type == MediaType::audio) {
        try {
            PulseConnection::Lock lock(*m_pulse);
            m_pulse->readyContext();
            return Status::authorized;
        } catch (const PlatformError&) {
            // Refused or absent: either way this app may not record sound.
            return Status::denied;
        }
    }
    const QStringList nodes = QDir(QStringLiteral("/dev")).entryList({ QStringLiteral("video*") }, QDir::System);
    if (nodes.isEmpty())
        return Status::authorized;
    for (const QString& node : nodes) {
        const QByteArray path = QStringLiteral("/dev/%1").arg(node).toLocal8Bit();
        if (access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
            return Status::authorized;
    }
    return Status::denied;
}

bool LinuxPermissionBroker::requestAccess(MediaType type)
{
    // There is no prompt to show: the answer is the current state.
    return authorizationStatus(type) == Status::authorized;
}
