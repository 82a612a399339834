#include "support/MutterRemote.h"

#include "platform/pipewire/PipeWireScreenStream.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString remoteDesktopService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString screenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
constexpr int buttonLeft = 0x110;

// Catches the screen cast stream's node id, which mutter sends as a signal.
class NodeAnnouncement : public QObject {
    Q_OBJECT
public:
    std::optional<uint32_t> nodeId;
public slots:
    void added(uint id) { nodeId = id; }
};

}

MutterRemote::MutterRemote()
    : m_bus(QDBusConnection::connectToBus(QString::fromUtf8(std::getenv("ORVANE_TEST_WAYLAND_BUS")),
                                          QStringLiteral("mutter-remote-%1").arg(quintptr(this))))
{
}

MutterRemote::~MutterRemote()
{
    if (m_stream)
        m_stream->stop();
    if (!m_remoteSession.isEmpty())
        QDBusInterface(remoteDesktopService, m_remoteSession, remoteDesktopService + QStringLiteral(".Session"), m_bus)
            .call(QStringLiteral("Stop"));
    QDBusConnection::disconnectFromBus(m_bus.name());
}

::testing::AssertionResult MutterRemote::start()
{
    if (!m_bus.isConnected())
        return ::testing::AssertionFailure() << "no session bus: " << m_bus.lastError().message().toStdString();
    QDBusInterface remoteDesktop(remoteDesktopService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                 remoteDesktopService, m_bus);
    const QDBusReply<QDBusObjectPath> remote = remoteDesktop.call(QStringLiteral("CreateSession"));
    if (!remote.isValid())
        return ::testing::AssertionFailure() << "mutter's remote desktop: " << remote.error().message().toStdString();
    m_remoteSession = remote.value().path();
    QDBusInterface remoteSession(remoteDesktopService, m_remoteSession, remoteDesktopService + QStringLiteral(".Session"),
                                 m_bus);
    const QString sessionId = remoteSession.property("SessionId").toString();

    QDBusInterface screenCast(screenCastService, QStringLiteral("/org/gnome/Mutter/ScreenCast"), screenCastService, m_bus);
    const QDBusReply<QDBusObjectPath> cast = screenCast.call(
        QStringLiteral("CreateSession"), QVariantMap { { QStringLiteral("remote-desktop-session-id"), sessionId } });
    if (!cast.isValid())
        return ::testing::AssertionFailure() << "mutter's screen cast: " << cast.error().message().toStdString();
    QDBusInterface castSession(screenCastService, cast.value().path(), screenCastService + QStringLiteral(".Session"), m_bus);
    // The pointer is left out of the picture, so that moving it changes nothing.
    const QDBusReply<QDBusObjectPath> stream = castSession.call(
        QStringLiteral("RecordMonitor"), QString(), QVariantMap { { QStringLiteral("cursor-mode"), 0u } });
    if (!stream.isValid())
        return ::testing::AssertionFailure() << "recording the monitor: " << stream.error().message().toStdString();
    m_streamPath = stream.value().path();

    NodeAnnouncement announcement;
    m_bus.connect(screenCastService, m_streamPath, screenCastService + QStringLiteral(".Stream"),
                  QStringLiteral("PipeWireStreamAdded"), &announcement, SLOT(added(uint)));
    const QDBusMessage started = remoteSession.call(QStringLiteral("Start"));
    if (started.type() == QDBusMessage::ErrorMessage)
        return ::testing::AssertionFailure() << "starting mutter's remote desktop: " << started.errorMessage().toStdString();
    QEventLoop loop;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!announcement.nodeId && std::chrono::steady_clock::now() < deadline) {
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!announcement.nodeId)
        return ::testing::AssertionFailure() << "mutter announced no PipeWire stream";

    m_stream = std::make_unique<PipeWireScreenStream>(
        -1, *announcement.nodeId, [this](const PipeWireFrame& frame) { take(frame); }, [](const PlatformError&) {});
    try {
        m_stream->start();
    } catch (const PlatformError& error) {
        return ::testing::AssertionFailure() << "reading the monitor: " << error.what();
    }
    return ::testing::AssertionSuccess();
}

MutterRemote::Picture MutterRemote::picture()
{
    std::lock_guard lock(m_mutex);
    return m_picture;
}

void MutterRemote::click(int x, int y)
{
    QDBusInterface session(remoteDesktopService, m_remoteSession, remoteDesktopService + QStringLiteral(".Session"), m_bus);
    session.call(QStringLiteral("NotifyPointerMotionAbsolute"), m_streamPath, double(x), double(y));
    std::this_thread::sleep_for(100ms);
    session.call(QStringLiteral("NotifyPointerButton"), buttonLeft, true);
    std::this_thread::sleep_for(50ms);
    session.call(QStringLiteral("NotifyPointerButton"), buttonLeft, false);
}

void MutterRemote::take(const PipeWireFrame& frame)
{
    if (!frame.pixels)
        return;
    std::lock_guard lock(m_mutex);
    const size_t rowBytes = size_t(frame.width) * 4;
    const bool sameSize = m_picture.width == frame.width && m_picture.height == frame.height;
    bool same = sameSize;
    for (int y = 0; same && y < frame.height; ++y)
        same = std::memcmp(m_picture.pixels.data() + y * rowBytes, frame.pixels + y * size_t(frame.stride), rowBytes) == 0;
    if (same)
        return;
    m_picture.width = frame.width;
    m_picture.height = frame.height;
    m_picture.pixels.resize(rowBytes * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(m_picture.pixels.data() + y * rowBytes, frame.pixels + y * size_t(frame.stride), rowBytes);
    m_picture.changed = std::chrono::steady_clock::now();
    ++m_picture.generation;
}

#include "MutterRemote.moc"
