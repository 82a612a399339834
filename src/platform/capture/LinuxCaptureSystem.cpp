/*
 * Lists what can be captured, turns a desktop choice into a concrete filter, and makes streams
 * from filters. Whether m_portal exists is decided once, at construction, and splits most of the
 * work: with it the desktop's dialog chooses, without it X11 is queried directly. On Wayland a
 * filter from shareableContent() has to pass through resolve() before it has a size or a session.
 * The permission broker makes the same session test with a portal object of its own.
 */
#include "platform/capture/LinuxCaptureSystem.h"

#include "platform/capture/LinuxCaptureStream.h"
#include "platform/portal/PortalScreenCapture.h"
#include "platform/portal/ScreenCastChoices.h"
#include "platform/portal/ScreenCastPortal.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ShareableContent.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The declared session type wins. Without it, Wayland counts only when no X display is offered:
// WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives false, and with DISPLAY empty or unset it gives
// true.
bool waylandSession()
{
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::strcmp(session, "wayland") == 0)
        return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wayland && *wayland && (!display || !*display);
}

namespace {
// Moves the error into the capture stream's domain as userDeclined, keeping the description.
PlatformError portalUnavailable(const PlatformError& error)
{
    return PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined, error.description());
}
}

LinuxCaptureSystem::LinuxCaptureSystem(std::string pulseServer)
    : m_pulse(std::make_shared<PulseConnection>(std::move(pulseServer)))
{
    if (waylandSession())
        m_portal = std::make_unique<ScreenCastPortal>();
}

LinuxCaptureSystem::~LinuxCaptureSystem() = default;

ShareableContent LinuxCaptureSystem::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly)
{
    if (m_portal) {
        ShareableContent content;
        // The default entry has choiceID 0, which stands for the dialog itself, so the list is not
        // empty even when no choice was kept.
        content.desktopChoices.push_back({});
        for (const ShareableDesktopChoice& choice : ScreenCastChoices(Defaults::shared()).list())
            content.desktopChoices.push_back(choice);
        return content;
    }
    X11Connection x;
    return queryX11Content(x, excludeDesktopWindows, onScreenWindowsOnly);
}

// Tries to restart a kept choice by its token, and falls back to the dialog when there is none or
// it no longer fits. While kept is set the session stands for that choice; once it is reset, the
// result counts as a new one. Filters that are already concrete come back unchanged.
ContentFilter LinuxCaptureSystem::resolve(const ContentFilter& filter, const KeptChoiceLost& lost)
{
    if (!m_portal || filter.kind() != ContentFilter::Kind::desktopChoice)
        return filter;
    ScreenCastChoices choices(Defaults::shared());
    std::optional<ShareableDesktopChoice> kept;
    for (const ShareableDesktopChoice& choice : choices.list())
        if (choice.choiceID != 0 && choice.choiceID == filter.capturedDesktopChoice()->choiceID)
            kept = choice;
    // A kept choice without a token cannot be restarted, so it is treated as a fresh choice,
    // without calling lost.
    const std::optional<QString> token = kept ? choices.restoreToken(kept->choiceID) : std::nullopt;
    if (!token)
        kept.reset();
    // The desktop no longer knows the choice, or took it for something else
    // (a window that is gone, as a screen): the user chooses again, and is told why.
    const auto chooseAgain = [&] {
        // forget() and lost both read kept, so it is reset only after them. The reset also makes
        // the kind check below skip the new session, so the user is sent back to the dialog at
        // most once.
        choices.forget(kept->choiceID);
        if (lost)
            lost(*kept);
        kept.reset();
        return m_portal->start(std::nullopt);
    };
    std::unique_ptr<ScreenCastSession> session;
    try {
        try {
            session = m_portal->start(token);
        } catch (const PlatformError& error) {
            // Only a refusal of a kept choice leads back to the dialog. Other errors, and a
            // refusal when nothing was kept, go on to the outer catch, which translates cancelled
            // and unavailable and passes the rest on.
            if (!kept || error.domain() != ScreenCastPortal::errorDomain || error.code() != ScreenCastPortal::refused)
                throw;
            session = chooseAgain();
        }
        // A choice kept as a window that comes back as a screen compares false with true, so it is
        // given up.
        if (kept && (session->stream().kind == ScreenCastStream::Kind::window) != kept->window) {
            // Releases the old session before the dialog opens; the assignment alone would hold it
            // until the new one had started.
            session.reset();
            session = chooseAgain();
        }
    } catch (const PlatformError& error) {
        if (error.domain() == ScreenCastPortal::errorDomain && error.code() == ScreenCastPortal::cancelled)
            throw PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userCancelled, error.description());
        if (error.domain() == ScreenCastPortal::errorDomain && error.code() == ScreenCastPortal::unavailable)
            throw portalUnavailable(error);
        throw;
    }
    const ScreenCastStream stream = session->stream();
    const bool window = stream.kind == ScreenCastStream::Kind::window;
    int width = stream.width;
    int height = stream.height;
    // The desktop gives a window's stream the monitor's size; the movie takes the window's.
    if (window) {
        // If no size is found, the stream's own stays. For a 1920 by 1080 stream showing an 800 by
        // 600 window, the filter gets 800 by 600.
        if (const auto shown = PortalScreenCapture::shownSize(*session, std::chrono::seconds(5))) {
            width = shown->first;
            height = shown->second;
        }
    }
    // Has to come before the return, which moves the session away while its restore token is still
    // needed here. A choice that was restarted keeps its number; a new one is passed as 0.
    choices.remember(kept ? kept->choiceID : 0, { 0, window, width, height }, session->restoreToken());
    return ContentFilter::granted(std::move(session), window, width, height);
}

void LinuxCaptureSystem::setDialogParent(QString handle)
{
    if (m_portal)
        m_portal->setParentWindow(std::move(handle));
}

void LinuxCaptureSystem::setOnDialog(std::function<void(bool open)> dialog)
{
    if (m_portal)
        m_portal->setOnDialog(std::move(dialog));
}

void LinuxCaptureSystem::closeDialog()
{
    if (m_portal)
        m_portal->closeDialog();
}

std::map<uint32_t, QString> LinuxCaptureSystem::screenNames()
{
    // The X server is not asked on Wayland; an empty map there means no names, just as it does
    // when the X11 query fails below.
    if (m_portal)
        return {};
    try {
        X11Connection x;
        return x11ScreenNames(x);
    } catch (const PlatformError&) {
        return {};
    }
}

std::vector<MicrophoneInfo> LinuxCaptureSystem::microphones()
{
    // A sound server error looks the same to the caller as having no microphones: an empty list.
    try {
        return m_pulse->sources();
    } catch (const PlatformError&) {
        return {};
    }
}

void LinuxCaptureSystem::setSoundServerBackHandler(std::function<void()> handler)
{
    m_pulse->setServerBackHandler(std::move(handler));
}

// The stream shares ownership of the sound connection, so the connection lasts as long as either
// needs it.
std::unique_ptr<CaptureStream> LinuxCaptureSystem::makeStream(const ContentFilter& filter,
                                                              const StreamConfiguration& configuration,
                                                              std::weak_ptr<CaptureStreamDelegate> delegate)
{
    return std::make_unique<LinuxCaptureStream>(m_pulse, filter, configuration, std::move(delegate));
}

LinuxPermissionBroker::LinuxPermissionBroker(std::shared_ptr<PulseConnection> pulse)
    : m_pulse(std::move(pulse))
{
    if (waylandSession())
        m_portal = std::make_unique<ScreenCastPortal>();
}

LinuxPermissionBroker::~LinuxPermissionBroker() = default;

bool LinuxPermissionBroker::preflightScreenCaptureAccess()
{
    // Without a portal there is no screen permission to ask about, so the answer is yes.
    return !m_portal || m_portal->available();
}

PermissionBroker::Status LinuxPermissionBroker::authorizationStatus(MediaType type)
{
    if (type == MediaType::audio) {
        try {
            // The lock is taken before the context is asked for and held until the return. Getting
            // a ready context is the whole test; no recording is opened.
            PulseConnection::Lock lock(*m_pulse);
            m_pulse->readyContext();
            return Status::authorized;
        } catch (const PlatformError&) {
            // Refused or absent: either way this app may not record sound.
            return Status::denied;
        }
    }
    // Any type other than audio is judged by the video device nodes. QDir::System is needed
    // because device nodes are not regular files and would otherwise be left out.
    const QStringList nodes = QDir(QStringLiteral("/dev")).entryList({ QStringLiteral("video*") }, QDir::System);
    // With no device present nothing is denying access, so this is not reported as a refusal.
    if (nodes.isEmpty())
        return Status::authorized;
    for (const QString& node : nodes) {
        const QByteArray path = QStringLiteral("/dev/%1").arg(node).toLocal8Bit();
        // One node that can be opened for reading and writing is enough. A failure other than
        // EACCES, such as a node that has just vanished, is not a refusal either, so denied
        // requires EACCES on every node. errno is read only after access() has failed, when it is
        // meaningful.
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
