/*
 * Runs the screen-cast handshake with the desktop portal over D-Bus and hands back a session
 * holding the granted stream. ScreenCastPortal::start makes three requests in order,
 * CreateSession, SelectSources and Start, each sent by Caller::request, which blocks until the
 * matching Response arrives or a time limit passes. The ScreenCastSession is built right after the
 * first request, so that any later throw destroys it and thereby closes the desktop's session.
 * Response and Closed signals go to objects handed to a PortalThread, which the portal and its
 * sessions own together. m_mutex guards the parent window, the dialog callback and the pending
 * dialog, which other threads may touch while start() blocks.
 */
#include "platform/portal/ScreenCastPortal.h"

#include "platform/portal/PortalThread.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <fcntl.h>

namespace {
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The portal's bits.
constexpr uint monitorSource = 1;
constexpr uint windowSource = 2;
// Source types and cursor modes are separate masks: the same 2 means a window in one and an
// embedded cursor in the other.
constexpr uint embeddedCursor = 2;
constexpr uint metadataCursor = 4;
// Kept until the user revokes it, not only while this app runs.
constexpr uint persistUntilRevoked = 2;

PlatformError portalError(int code, const QString& text)
{
    return PlatformError(ScreenCastPortal::errorDomain, code, text);
}

// The number is padded to 16 hex digits, so every token has the same length: 255 gives
// "orvane00000000000000ff". Letters and digits alone keep it valid as the last element of an
// object path.
QString newToken()
{
    return QStringLiteral("orvane%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
}

// Request and session objects are named after the caller's unique name.
QString objectPath(const QDBusConnection& bus, const QString& kind, const QString& token)
{
    // A unique name such as ":1.42" loses its colon and has its dots replaced, giving "1_42"; with
    // kind "request" the path is /org/freedesktop/portal/desktop/request/1_42/<token>. It has to
    // match the portal's own naming exactly, or the subscription made ahead of the call hears
    // nothing.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return desktopPath + u'/' + kind + u'/' + sender + u'/' + token;
}

// Handles come either as a D-Bus object path or as a plain string, and both are taken. A missing
// value gives an empty string, which start() relies on to notice an absent session_handle.
QString pathText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Unpacks the array of (node, properties) structures that Start answers with. Gives nullopt when
// the value is not a D-Bus container or the array is empty.
std::optional<ScreenCastStream> firstStream(const QVariant& streams)
{
    if (streams.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<ScreenCastStream> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        // Later streams are dropped only after they were read: extraction is what moves the
        // argument forward, so skipping before it would never reach the array's end.
        if (first)
            continue;
        ScreenCastStream stream;
        stream.nodeID = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        // The size is a nested structure and so arrives still packed. Without it width and height
        // stay 0, which start() rejects as no stream.
        if (size.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            pair.beginStructure();
            pair >> stream.width >> stream.height;
            pair.endStructure();
        }
        // A missing source_type reads as 0 and so counts as a monitor.
        stream.kind = properties.value(QStringLiteral("source_type")).toUInt() == windowSource
            ? ScreenCastStream::Kind::window
            : ScreenCastStream::Kind::monitor;
        first = stream;
    }
    argument.endArray();
    return first;
}

// Calls on the portal, each bounded in time.
class Caller {
public:
    // service is the name calls are sent to; owner is the unique connection name behind it, passed
    // to each PortalResponse. callWait bounds a single method call, not the wait for the Response
    // that follows.
    Caller(PortalThread& thread, QDBusConnection bus, QString service, QString owner, std::chrono::milliseconds callWait)
        : m_thread(thread)
        , m_bus(std::move(bus))
        , m_service(std::move(service))
        , m_owner(std::move(owner))
        , m_callWait(callWait)
    {
    }

    // An error reply, which QtDBus also produces when the wait runs out, becomes a PlatformError
    // with the failed code, so callers only ever see real replies.
    QDBusMessage call(const QString& method, const QVariantList& arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, desktopPath, screenCastInterface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, int(m_callWait.count()));
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw portalError(CaptureStreamErrors::failed,
                              QStringLiteral("The desktop's screen-cast portal failed %1: %2").arg(method, reply.errorMessage()));
        return reply;
    }

    // Calls a method that answers through a Request, subscribed at the request's
    // predicted path before the call so that no answer can come first.
    // waiting is told the response before the wait and nullptr after it.
    PortalResponse::Answer request(const QString& method, QVariantList arguments, QVariantMap options,
                                   std::chrono::milliseconds limit,
                                   const std::function<void(PortalResponse*)>& waiting = {})
    {
        // The same token goes into the options and into the predicted path; that is what lets the
        // subscription exist before the portal has made the request.
        const QString token = newToken();
        options.insert(QStringLiteral("handle_token"), token);
        arguments << options;
        auto* response = new PortalResponse(m_owner);
        m_thread.adopt(*response);
        const auto subscribe = [&](const QString& path) {
            m_bus.connect(m_service, path, requestInterface, QStringLiteral("Response"), response,
                          SLOT(response(uint, QVariantMap)));
        };
        const auto unsubscribe = [&](const QString& path) {
            m_bus.disconnect(m_service, path, requestInterface, QStringLiteral("Response"), response,
                             SLOT(response(uint, QVariantMap)));
            // Deleted through its own event loop, since the response belongs to the portal thread
            // and a signal may be on its way to it.
            response->deleteLater();
        };
        const QString predicted = objectPath(m_bus, QStringLiteral("request"), token);
        subscribe(predicted);
        QString handle = predicted;
        std::optional<PortalResponse::Answer> answer;
        bool closedByApp = false;
        try {
            const QDBusMessage reply = call(method, arguments);
            handle = pathText(reply.arguments().value(0));
            // Portals older than the handle token name the request themselves.
            if (handle != predicted) {
                m_bus.disconnect(m_service, predicted, requestInterface, QStringLiteral("Response"), response,
                                 SLOT(response(uint, QVariantMap)));
                subscribe(handle);
            }
            if (waiting)
                waiting(response);
            answer = response->wait(limit);
            // Read before unsubscribe() gives the response up for deletion. It tells a wait ended
            // by closeDialog() from one that ran out of time.
            closedByApp = response->closed();
            if (waiting)
                waiting(nullptr);
        } catch (...) {
            // If the call itself threw, handle is still the predicted path, so the subscription
            // that exists is the one removed.
            unsubscribe(handle);
            throw;
        }
        unsubscribe(handle);
        if (!answer) {
            // Without an answer the request is still open on the desktop's side, so it is told to
            // close. The message is sent without waiting for a reply.
            m_bus.send(QDBusMessage::createMethodCall(m_service, handle, requestInterface, QStringLiteral("Close")));
            if (closedByApp)
                throw portalError(ScreenCastPortal::cancelled, QStringLiteral("The desktop's dialog was closed by the app"));
            throw portalError(CaptureStreamErrors::failed,
                              QStringLiteral("The desktop's screen-cast portal did not answer %1").arg(method));
        }
        // Code 1 is the user's cancel and 0 is success. Anything else is a refusal: a 2 for
        // SelectSources throws refused with "SelectSources answered 2" in its text.
        if (answer->code == 1)
            throw portalError(ScreenCastPortal::cancelled, QStringLiteral("Screen sharing was cancelled in the desktop's dialog"));
        if (answer->code != 0)
            throw portalError(ScreenCastPortal::refused,
                              QStringLiteral("The desktop refused to share the screen (%1 answered %2)").arg(method).arg(answer->code));
        return *answer;
    }

private:
    PortalThread& m_thread;
    QDBusConnection m_bus;
    QString m_service;
    QString m_owner;
    std::chrono::milliseconds m_callWait;
};

// Reads one numeric property of the screen-cast interface. An error reply, an empty one and a
// value that is no number all give nullopt, so each caller picks its own fallback.
std::optional<uint> property(const QDBusConnection& bus, const QString& service, const QString& name,
                             std::chrono::milliseconds wait)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << screenCastInterface << name;
    const QDBusMessage reply = bus.call(message, QDBus::Block, int(wait.count()));
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}
}

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, QString service)
    : m_thread(std::make_shared<PortalThread>())
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{
}

ScreenCastPortal::~ScreenCastPortal() = default;

// May block for up to requestWait, as it asks the portal for a property rather than only looking
// its name up on the bus.
bool ScreenCastPortal::available()
{
    return m_bus.isConnected() && property(m_bus, m_service, QStringLiteral("AvailableSourceTypes"), requestWait).has_value();
}

// Blocks the calling thread through the whole handshake, so a thread that must stay responsive
// should not call it. Each step before Start is bounded by requestWait, and the wait for Start's
// answer by dialogWait.
std::unique_ptr<ScreenCastSession> ScreenCastPortal::start(const std::optional<QString>& restoreToken)
{
    if (!m_bus.isConnected())
        throw portalError(unavailable, QStringLiteral("There is no session bus"));
    // Reading the properties also starts a portal that is activated on demand,
    // so that its owner is known before any answer is awaited.
    const std::optional<uint> sources = property(m_bus, m_service, QStringLiteral("AvailableSourceTypes"), requestWait);
    const QString owner = sources ? m_bus.interface()->serviceOwner(m_service).value() : QString();
    if (owner.isEmpty())
        throw portalError(unavailable, QStringLiteral("The desktop has no screen-cast portal"));
    // The fallbacks are the cautious ones: no known cursor modes leaves cursor_mode out, and
    // version 1 leaves out everything about restore tokens.
    const uint cursors = property(m_bus, m_service, QStringLiteral("AvailableCursorModes"), requestWait).value_or(0);
    const uint version = property(m_bus, m_service, QStringLiteral("version"), requestWait).value_or(1);

    Caller caller(*m_thread, m_bus, m_service, owner, requestWait);
    const QString sessionToken = newToken();
    const PortalResponse::Answer created = caller.request(
        QStringLiteral("CreateSession"), {}, { { QStringLiteral("session_handle_token"), sessionToken } }, requestWait);
    // Falls back to the path built from the session token when the answer names no session.
    QString session = pathText(created.results.value(QStringLiteral("session_handle")));
    if (session.isEmpty())
        session = objectPath(m_bus, QStringLiteral("session"), sessionToken);

    // Watched from here on, so that a close while the dialog is open is seen
    // by the session that comes of it; closed on any failure.
    auto opened = std::make_unique<ScreenCastSession>(m_thread, m_bus, m_service, owner, session);
    // Windows are asked for only where the desktop offers them: available sources of 7 contain bit
    // 2 and give types 3, while 1 gives types 1.
    QVariantMap selection {
        { QStringLiteral("types"), *sources & windowSource ? monitorSource | windowSource : monitorSource },
        { QStringLiteral("multiple"), false },
    };
    // Metadata is preferred over a cursor drawn into the picture: modes 6 select 4, modes 3 select
    // 2. With neither bit the portal's default applies.
    if (cursors & metadataCursor)
        selection.insert(QStringLiteral("cursor_mode"), metadataCursor);
    else if (cursors & embeddedCursor)
        selection.insert(QStringLiteral("cursor_mode"), embeddedCursor);
    // persist_mode and restore_token exist from version 4 of the interface on. On an older portal
    // a given restore token is not sent.
    if (version >= 4) {
        selection.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        if (restoreToken && !restoreToken->isEmpty())
            selection.insert(QStringLiteral("restore_token"), *restoreToken);
    }
    const QDBusObjectPath sessionPath(session);
    caller.request(QStringLiteral("SelectSources"), { QVariant::fromValue(sessionPath) }, selection, requestWait);
    // Without a token the desktop shows its dialog; a token it refuses fails
    // the call instead.
    const bool dialog = !restoreToken || restoreToken->isEmpty();
    // Copied under the lock because the setters may run on other threads. A change made after this
    // point counts from the next start().
    QString parentWindow;
    std::function<void(bool)> onDialog;
    {
        std::lock_guard lock(m_mutex);
        parentWindow = m_parentWindow;
        onDialog = m_onDialog;
    }
    // Publishes the response for closeDialog() and then tells the callback. The callback runs with
    // the lock released, so it may itself call closeDialog() or the setters without deadlocking.
    const auto waiting = [&](PortalResponse* response) {
        {
            std::lock_guard lock(m_mutex);
            m_dialog = response;
        }
        if (onDialog)
            onDialog(response != nullptr);
    };
    // With a restore token no waiting function is passed: the callback stays silent and
    // closeDialog() finds nothing to close.
    const PortalResponse::Answer started
        = caller.request(QStringLiteral("Start"), { QVariant::fromValue(sessionPath), parentWindow }, {}, dialogWait,
                         dialog ? std::function<void(PortalResponse*)>(waiting) : nullptr);
    const std::optional<ScreenCastStream> stream = firstStream(started.results.value(QStringLiteral("streams")));
    if (!stream || stream->width <= 0 || stream->height <= 0)
        throw portalError(CaptureStreamErrors::failed, QStringLiteral("The desktop granted no screen stream"));
    const QString token = started.results.value(QStringLiteral("restore_token")).toString();
    // An empty token is turned into nullopt, so that a session's restoreToken() has a value only
    // when there is something to restore with.
    opened->granted(*stream, token.isEmpty() ? std::nullopt : std::optional(token));
    return opened;
}

void ScreenCastPortal::setParentWindow(QString handle)
{
    std::lock_guard lock(m_mutex);
    m_parentWindow = std::move(handle);
}

void ScreenCastPortal::setOnDialog(std::function<void(bool open)> dialog)
{
    std::lock_guard lock(m_mutex);
    m_onDialog = std::move(dialog);
}

// The lock is held across close(): start() needs it to clear m_dialog before the response is given
// up, so the pointer stays valid here. Does nothing when no dialog is awaited.
void ScreenCastPortal::closeDialog()
{
    std::lock_guard lock(m_mutex);
    if (m_dialog)
        m_dialog->close();
}

ScreenCastSession::ScreenCastSession(std::shared_ptr<PortalThread> thread, QDBusConnection bus, QString service,
                                     QString portalOwner, QString path)
    : m_thread(std::move(thread))
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_watch(new PortalSessionWatch(std::move(portalOwner)))
{
    // Adopted before the signal is connected, so that no Closed can find the watch still on the
    // constructing thread.
    m_thread->adopt(*m_watch);
    m_bus.connect(m_service, m_path, sessionInterface, QStringLiteral("Closed"), m_watch, SLOT(closed(QVariantMap)));
}

// The watch is silenced first, so that the Close sent below cannot come back as a call to the
// handler. It is released with deleteLater because it lives on another thread.
ScreenCastSession::~ScreenCastSession()
{
    m_watch->silence();
    m_bus.disconnect(m_service, m_path, sessionInterface, QStringLiteral("Closed"), m_watch, SLOT(closed(QVariantMap)));
    m_watch->deleteLater();
    m_bus.send(QDBusMessage::createMethodCall(m_service, m_path, sessionInterface, QStringLiteral("Close")));
}

// Called by start() once Start has succeeded; until then stream() has zero size and there is no
// token.
void ScreenCastSession::granted(ScreenCastStream stream, std::optional<QString> restoreToken)
{
    m_stream = stream;
    m_restoreToken = std::move(restoreToken);
}

// Blocks for at most 30 seconds, whatever the portal's requestWait is set to.
int ScreenCastSession::openPipeWireRemote()
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, desktopPath, screenCastInterface,
                                                          QStringLiteral("OpenPipeWireRemote"));
    message << QVariant::fromValue(QDBusObjectPath(m_path)) << QVariantMap();
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        throw portalError(CaptureStreamErrors::failed,
                          QStringLiteral("The desktop's screen-cast portal gave no PipeWire remote: %1").arg(reply.errorMessage()));
    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    // QDBusUnixFileDescriptor closes its own descriptor when it goes, so the caller gets a
    // duplicate. Close-on-exec keeps it out of child processes.
    const int fd = descriptor.isValid() ? fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        throw portalError(CaptureStreamErrors::failed, QStringLiteral("The desktop's screen-cast portal gave no PipeWire remote"));
    return fd;
}

void ScreenCastSession::setClosedHandler(std::function<void()> closed)
{
    m_watch->setHandler(std::move(closed));
}
