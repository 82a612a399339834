#include "support/ShareDialog.h"

#include "platform/pipewire/PipeWireScreenStream.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

struct Picture {
    int width = 0;
    int height = 0;
    // BGRx, width * 4 a row.
    std::vector<uint8_t> pixels;
    std::chrono::steady_clock::time_point changed;
    uint64_t generation = 0;
};

// The monitor as mutter shows it, and its pointer, through a remote desktop
// session of mutter's own with a screen cast of the primary monitor.
class MutterRemote {
public:
    MutterRemote()
        : m_bus(QDBusConnection::connectToBus(QString::fromUtf8(std::getenv("ORVANE_TEST_WAYLAND_BUS")),
                                              QStringLiteral("share-dialog-%1").arg(quintptr(this))))
    {
    }
    ~MutterRemote()
    {
        if (m_stream)
            m_stream->stop();
        if (!m_remoteSession.isEmpty())
            QDBusInterface(remoteDesktopService, m_remoteSession, remoteDesktopService + QStringLiteral(".Session"), m_bus)
                .call(QStringLiteral("Stop"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    ::testing::AssertionResult start()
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

    Picture picture()
    {
        std::lock_guard lock(m_mutex);
        return m_picture;
    }

    void click(int x, int y)
    {
        QDBusInterface session(remoteDesktopService, m_remoteSession, remoteDesktopService + QStringLiteral(".Session"), m_bus);
        session.call(QStringLiteral("NotifyPointerMotionAbsolute"), m_streamPath, double(x), double(y));
        std::this_thread::sleep_for(100ms);
        session.call(QStringLiteral("NotifyPointerButton"), buttonLeft, true);
        std::this_thread::sleep_for(50ms);
        session.call(QStringLiteral("NotifyPointerButton"), buttonLeft, false);
    }

private:
    void take(const PipeWireFrame& frame)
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

    QDBusConnection m_bus;
    QString m_remoteSession;
    QString m_streamPath;
    std::unique_ptr<PipeWireScreenStream> m_stream;
    std::mutex m_mutex;
    Picture m_picture;
};


struct Point {
    int x = 0;
    int y = 0;
};

// Where the dialog's parts are, found on a picture of the monitor. The
// dialog's body is the one large near-white area on the test session's
// screen; the header bar with Cancel and Share sits on top of it, the list of
// sources below its one line of text.
struct DialogLayout {
    Point cancel;
    Point share;
    Point firstRow;
    // The header's switch between the desktop's lists, shown when a request
    // allows both windows and monitors; the monitors' list is the one shown first.
    Point windowList;
    bool windowListShown = false;
    // Share is drawn in the desktop's accent blue only while it can be pressed.
    bool shareEnabled = false;

    static std::optional<DialogLayout> find(const Picture& picture)
    {
        auto at = [&](int x, int y) { return picture.pixels.data() + (size_t(y) * picture.width + x) * 4; };
        // Rows with a long run of it, so that white text elsewhere does not count.
        int left = picture.width, top = picture.height, right = -1;
        long count = 0;
        for (int y = 0; y < picture.height; ++y) {
            int rowLeft = picture.width, rowRight = -1, rowCount = 0;
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* pixel = at(x, y);
                if (pixel[0] >= 0xf4 && pixel[1] >= 0xf4 && pixel[2] >= 0xf4) {
                    ++rowCount;
                    rowLeft = std::min(rowLeft, x);
                    rowRight = std::max(rowRight, x);
                }
            }
            if (rowCount < 200)
                continue;
            count += rowCount;
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            top = std::min(top, y);
        }
        if (count < 30'000 || top < headerHeight)
            return std::nullopt;
        DialogLayout layout;
        const int headerMiddle = top - headerHeight / 2;
        layout.cancel = { left + 50, headerMiddle };
        layout.share = { right - 47, headerMiddle };
        layout.firstRow = { (left + right) / 2, top + 89 };
        layout.windowList = { (left + right) / 2 - 58, headerMiddle };
        // The shown list's half of the switch is a darker grey than the other's.
        const uint8_t* windowHalf = at((left + right) / 2 - 110, headerMiddle - 8);
        layout.windowListShown = windowHalf[0] < 195 && windowHalf[0] == windowHalf[1] && windowHalf[1] == windowHalf[2];
        // The list's rows are pure white on the body's near-white; a "Remember
        // this selection" line (a request that may persist) pushes them down.
        for (int y = top, run = 0; y < picture.height; ++y) {
            const uint8_t* pixel = at(left + 40, y);
            run = pixel[0] == 0xff && pixel[1] == 0xff && pixel[2] == 0xff ? run + 1 : 0;
            if (run == 20) {
                layout.firstRow.y = y - run + 26;
                break;
            }
        }
        // The button's blue, and not the lighter blue of a focus ring.
        int blue = 0;
        for (int y = top - headerHeight; y < top; ++y)
            for (int x = (left + right) / 2; x <= right; ++x) {
                const uint8_t* pixel = at(x, y);
                blue += pixel[2] < 100 && pixel[1] >= 100 && pixel[1] <= 170 && pixel[0] >= 190;
            }
        layout.shareEnabled = blue > 1000;
        return layout;
    }

    static constexpr int headerHeight = 46;
};

}

namespace ShareDialog {

::testing::AssertionResult answer(Choice choice, std::chrono::seconds timeout)
{
    MutterRemote remote;
    if (auto started = remote.start(); !started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Clicks made so far; a click that the dialog missed is made again 1.5 s later.
    int clicks = 0;
    bool rowClicked = false;
    std::chrono::steady_clock::time_point lastClick;
    uint64_t actedOn = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const Picture picture = remote.picture();
        const auto now = std::chrono::steady_clock::now();
        // Only a picture that has stopped changing is read: the dialog fades in.
        if (picture.generation == 0 || now - picture.changed < 600ms)
            continue;
        const auto layout = DialogLayout::find(picture);
        if (!layout) {
            if (clicks > 0)
                return ::testing::AssertionSuccess();
            continue;
        }
        if (picture.generation == actedOn && now - lastClick < 1500ms)
            continue;
        if (choice == Choice::cancel) {
            remote.click(layout->cancel.x, layout->cancel.y);
        } else if (choice == Choice::shareWindow && !layout->windowListShown) {
            remote.click(layout->windowList.x, layout->windowList.y);
            rowClicked = false;
        } else if (!rowClicked || !layout->shareEnabled) {
            remote.click(layout->firstRow.x, layout->firstRow.y);
            rowClicked = true;
        } else {
            remote.click(layout->share.x, layout->share.y);
        }
        ++clicks;
        actedOn = picture.generation;
        lastClick = std::chrono::steady_clock::now();
    }
    return ::testing::AssertionFailure() << (clicks == 0 ? "no share dialog came" : "the share dialog stayed after ")
                                         << (clicks == 0 ? "" : std::to_string(clicks) + " clicks");
}

::testing::AssertionResult stopSharingFromTheIndicator(std::chrono::seconds timeout)
{
    MutterRemote remote;
    if (auto started = remote.start(); !started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const Picture picture = remote.picture();
        if (picture.generation == 0)
            continue;
        // The indicator is the top bar's one orange button; its stop cross sits at its right end.
        int right = -1;
        for (int y = 0; y < std::min(picture.height, 30); ++y)
            for (int x = picture.width / 2; x < picture.width; ++x) {
                const uint8_t* pixel = picture.pixels.data() + (size_t(y) * picture.width + x) * 4;
                if (pixel[2] > 180 && pixel[1] > 100 && pixel[1] < 180 && pixel[0] < 60)
                    right = std::max(right, x);
            }
        if (right < 0)
            continue;
        remote.click(right - 22, 15);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no sharing indicator came";
}

std::future<::testing::AssertionResult> answerInBackground(Choice choice, std::chrono::seconds timeout)
{
    return std::async(std::launch::async, [choice, timeout] { return answer(choice, timeout); });
}

}

#include "ShareDialog.moc"
