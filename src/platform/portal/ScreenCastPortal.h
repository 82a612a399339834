#pragma once

#include "platform/PlatformError.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PortalThread;
class PortalSessionWatch;
class PortalResponse;

// What the desktop granted: one stream of a screen or of a window.
struct ScreenCastStream {
    enum class Kind { monitor,
                      window };

    uint32_t nodeID = 0;
    int width = 0;
    int height = 0;
    Kind kind = Kind::monitor;

    bool operator==(const ScreenCastStream&) const = default;
};

// A screen-cast session the desktop started; closed when destroyed.
class ScreenCastSession {
public:
    ScreenCastSession(std::shared_ptr<PortalThread> thread, QDBusConnection bus, QString service, QString portalOwner,
                      QString path);
    ~ScreenCastSession();

    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    const ScreenCastStream& stream() const { return m_stream; }
    // The token that starts the same choice again without the dialog, when the desktop gave one.
    const std::optional<QString>& restoreToken() const { return m_restoreToken; }
    // The PipeWire remote that carries the stream; the caller owns the descriptor.
    // Throws PlatformError.
    int openPipeWireRemote();
    // Called once, on the portal's thread, when the desktop ends the session by
    // itself (the user stopped sharing); not after the session is destroyed.
    void setClosedHandler(std::function<void()> closed);

private:
    friend class ScreenCastPortal;
    void granted(ScreenCastStream stream, std::optional<QString> restoreToken);

    std::shared_ptr<PortalThread> m_thread;
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    ScreenCastStream m_stream;
    std::optional<QString> m_restoreToken;
    PortalSessionWatch* m_watch = nullptr; // lives on the portal thread
};

// The desktop's screen-cast portal on the session bus. Every request answers
// through its Request object's Response signal, taken only from the portal that
// was called. The calls block; failures are PlatformErrors of errorDomain.
class ScreenCastPortal {
public:
    static inline const QString errorDomain = QStringLiteral("Orvane.ScreenCastPortal");
    // The codes besides CaptureStreamErrors::failed.
    static constexpr int unavailable = 1;
    static constexpr int cancelled = 2;
    // The desktop refused the request (a stale restore token among the causes).
    static constexpr int refused = 3;

    static inline const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit ScreenCastPortal(QDBusConnection bus = QDBusConnection::sessionBus(), QString service = desktopService);
    ~ScreenCastPortal();

    // Whether the bus offers a portal with the screen-cast interface.
    bool available();
    // A monitor or, where the desktop offers it, a window: the desktop's dialog
    // chooses unless the restore token is accepted. Throws PlatformError:
    // cancelled when the user closed the dialog, refused when the desktop failed it.
    std::unique_ptr<ScreenCastSession> start(const std::optional<QString>& restoreToken);

    // The window the dialog is kept above, as the portal names it
    // ("wayland:<handle>", "x11:<XID>"); any thread.
    void setParentWindow(QString handle);
    // Told true when start() waits on the dialog, false once that wait ended;
    // on start()'s thread.
    void setOnDialog(std::function<void(bool open)> dialog);
    // Closes the dialog start() waits on; start() then throws cancelled. Any thread.
    void closeDialog();

    // How long the user may take in the desktop's dialog.
    std::chrono::milliseconds dialogWait { std::chrono::minutes(5) };
    // How long any other request may take.
    std::chrono::milliseconds requestWait { std::chrono::seconds(30) };

private:
    std::shared_ptr<PortalThread> m_thread;
    QDBusConnection m_bus;
    QString m_service;

    std::mutex m_mutex;
    QString m_parentWindow;
    std::function<void(bool)> m_onDialog;
    // The answer of the dialog start() waits on, while it waits.
    PortalResponse* m_dialog = nullptr;
};
