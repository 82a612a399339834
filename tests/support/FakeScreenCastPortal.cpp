/*
 * Plays the desktop portal's screen cast interface on a bus connection handed in by the test.
 * Messages for the desktop path and those below it arrive in handleMessage. CreateSession,
 * SelectSources and Start follow the portal's two steps: a reply naming a request path, then a
 * Response signal from that path. SelectSources keeps its options, and Start later looks there for
 * the restore token. A second connection acts as an impostor, so a test can see whether a client
 * checks who sent a signal. Fields steer the answers and record what was asked.
 */
#include "support/FakeScreenCastPortal.h"
#include "support/PipeWireTestProducer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <unistd.h>

namespace {
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Travels as the D-Bus structure (ii).
struct StreamSize {
    int width = 0;
    int height = 0;
};

// One entry of the portal's "streams" result, (ua{sv}) on the bus: the PipeWire node and its
// properties.
struct StreamEntry {
    uint node = 0;
    QVariantMap properties;
};
}

// The macro has to stand at global scope and ahead of the first use of the types in a QVariant,
// which is why the unnamed namespace is closed and opened again around it.
Q_DECLARE_METATYPE(StreamSize)
Q_DECLARE_METATYPE(StreamEntry)

namespace {
// QtDBus derives the type's signature from what is written here, so the number, types and order of
// the fields must match the reading operator.
QDBusArgument& operator<<(QDBusArgument& argument, const StreamSize& size)
{
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StreamSize& size)
{
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StreamEntry& entry)
{
    argument.beginStructure();
    argument << entry.node << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StreamEntry& entry)
{
    argument.beginStructure();
    argument >> entry.node >> entry.properties;
    argument.endStructure();
    return argument;
}

// Follows the portal's rule for request paths: the caller's unique name without its colon, dots
// turned into underscores, then its token. Sender :1.42 with token t1 gives
// /org/freedesktop/portal/desktop/request/1_42/t1. A client can work out the same path beforehand
// and subscribe before it calls.
QString requestPath(const QDBusMessage& call, const QString& token)
{
    QString sender = call.service().mid(1);
    sender.replace(u'.', u'_');
    return desktopPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// The options are the last argument of the portal methods handled here. A map that came over the
// bus is still packed in a QDBusArgument and must be unpacked first. A call without arguments
// gives an empty map.
QVariantMap options(const QDBusMessage& call)
{
    const QVariant last = call.arguments().value(call.arguments().size() - 1);
    if (last.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(last.value<QDBusArgument>());
    return last.toMap();
}

// Addressed to the caller alone, not broadcast. In the portal's protocol code 0 is success, 1 a
// cancel by the user and 2 another ending.
QDBusMessage responseSignal(const QDBusMessage& call, const QString& path, uint code, const QVariantMap& results)
{
    QDBusMessage signal = QDBusMessage::createTargetedSignal(call.service(), path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
    signal << code << results;
    return signal;
}
}

namespace testing_support {

FakeScreenCastPortal::FakeScreenCastPortal(QDBusConnection connection, QDBusConnection impostor, bool hasScreenCast)
    : m_connection(std::move(connection))
    , m_impostor(std::move(impostor))
    , m_hasScreenCast(hasScreenCast)
{
    // Must come before any of these types is sent. The list goes after its entry type, because its
    // signature is built from the entry's.
    qDBusRegisterMetaType<StreamSize>();
    qDBusRegisterMetaType<StreamEntry>();
    qDBusRegisterMetaType<QList<StreamEntry>>();
    m_connection.registerService(service);
    // SubPath brings in calls to paths below this one too, so sessions and requests need no
    // objects of their own.
    m_connection.registerVirtualObject(desktopPath, this, QDBusConnection::SubPath);
}

FakeScreenCastPortal::~FakeScreenCastPortal()
{
    m_connection.unregisterObject(desktopPath);
    m_connection.unregisterService(service);
}

void FakeScreenCastPortal::respond(const QDBusMessage& call, const QDBusConnection& connection, uint code,
                                   const QVariantMap& results)
{
    const QString path = requestPath(call, options(call).value(QStringLiteral("handle_token")).toString());
    // The reply goes out before the signal on the same connection, and the bus keeps that order
    // for the caller.
    connection.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    connection.send(responseSignal(call, path, code, results));
}

void FakeScreenCastPortal::closeSession(const QString& path, bool fromImpostor)
{
    // The impostor's signal has the same path, interface and name as the real one, so the sender
    // is all that tells them apart.
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    signal << QVariantMap();
    (fromImpostor ? m_impostor : m_connection).send(signal);
}

// Returning true tells QtDBus that the message was taken, false that it was not.
bool FakeScreenCastPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
        const QString name = message.arguments().value(1).toString();
        if (!m_hasScreenCast || message.arguments().value(0).toString() != QStringLiteral("org.freedesktop.portal.ScreenCast")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), QStringLiteral("No such interface")));
            return true;
        }
        // A property name other than the first two is answered with the version.
        const uint value = name == QStringLiteral("AvailableSourceTypes") ? sourceTypes
            : name == QStringLiteral("AvailableCursorModes")              ? cursorModes
                                                                          : version;
        // Get is defined to return a variant, hence the extra wrapping.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.portal.Session") && member == QStringLiteral("Close")) {
        closedSessions << message.path();
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.portal.Request")) {
        if (member == QStringLiteral("Close"))
            closedRequests << message.path();
        return true;
    }
    if (!m_hasScreenCast || message.interface() != QStringLiteral("org.freedesktop.portal.ScreenCast"))
        return false;

    if (member == QStringLiteral("CreateSession")) {
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        // Built like a request path, from the caller's name and its session token.
        const QString session = desktopPath + QStringLiteral("/session/") + sender + u'/'
            + options(message).value(QStringLiteral("session_handle_token")).toString();
        sessions << session;
        respond(message, connection, 0, { { QStringLiteral("session_handle"), session } });
    } else if (member == QStringLiteral("SelectSources")) {
        lastSelection = options(message);
        // The token names just this one request. Without it, what is left is the client's actual
        // choice, which a test can compare.
        lastSelection.remove(QStringLiteral("handle_token"));
        respond(message, connection, 0, {});
    } else if (member == QStringLiteral("Start")) {
        ++startCount;
        lastParentWindow = message.arguments().value(1).toString();
        // The caller learns the request path but gets no Response, as when the user leaves the
        // dialog open.
        if (startWaits) {
            const QString path = requestPath(message, options(message).value(QStringLiteral("handle_token")).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        const QString token = lastSelection.value(QStringLiteral("restore_token")).toString();
        uint code = startResponse;
        // A refused restore token overrides the configured response.
        if (!token.isEmpty() && refusedTokens.contains(token))
            code = 2;
        QVariantMap results;
        const auto streams = [](uint node, int w, int h, uint type) {
            return QVariant::fromValue(QList<StreamEntry> {
                { node, { { QStringLiteral("size"), QVariant::fromValue(StreamSize { w, h }) },
                          { QStringLiteral("source_type"), type } } } });
        };
        // Streams and a new restore token come with a success alone.
        if (code == 0) {
            results.insert(QStringLiteral("streams"), streams(nodeID, width, height, sourceType));
            if (!restoreToken.isEmpty())
                results.insert(QStringLiteral("restore_token"), restoreToken);
        }
        if (impostorAnswersFirst) {
            const QString path = requestPath(message, options(message).value(QStringLiteral("handle_token")).toString());
            // Claims success with node 666 on the very path the client listens to, before the
            // portal has answered. A client that skips the sender check would take that node.
            m_impostor.send(responseSignal(message, path, 0, { { QStringLiteral("streams"), streams(666, 64, 64, 1) } }));
            // A round trip through the bus: the impostor's signal is on its way before the portal's.
            m_impostor.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        }
        respond(message, connection, code, results);
    } else if (member == QStringLiteral("OpenPipeWireRemote")) {
        ++pipeWireRemotes;
        if (handsOutPipeWire) {
            const int server = PipeWireTestProducer::connectToServer();
            if (server < 0) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no PipeWire server")));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(server))));
            // QDBusUnixFileDescriptor holds a duplicate, so this descriptor must be closed here or
            // it leaks.
            close(server);
            return true;
        }
        // Without a PipeWire server, a pipe supplies a valid descriptor to hand over. Both ends
        // are closed here, so the client's copy of the read end has no writer and reports end of
        // file.
        int ends[2];
        if (pipe(ends) != 0) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no pipe")));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[0]))));
        close(ends[0]);
        close(ends[1]);
    } else {
        return false;
    }
    return true;
}

}
