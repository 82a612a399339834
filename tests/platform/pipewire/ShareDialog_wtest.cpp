/*
 * Walks the desktop portal's share dialog over D-Bus and checks the picture that comes out of the
 * granted PipeWire stream. A raw client makes the portal calls in the order they depend on one
 * another: create a session, select sources, start, then open the PipeWire connection. The
 * descriptor and node number go to a PipeWireScreenStream, whose frame callback feeds a counter
 * that the tests wait on. Start blocks until the dialog is answered, so the answer has to be set
 * going in the background first.
 */
#include "platform/pipewire/PipeWireScreenStream.h"
#include "support/ShareDialog.h"
#include "support/WaylandTestSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Holds one portal answer. The string-based SLOT connection in request() finds take() through the
// meta-object, which is why this small class needs Q_OBJECT and the moc include at the end of the
// file.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    // Empty until the signal arrives; request() polls this to tell "no answer yet" from an answer
    // of 0.
    std::optional<uint> response;
    QVariantMap results;
public slots:
    void take(uint code, const QVariantMap& values)
    {
        response = code;
        results = values;
    }
};

// The portal's screen cast spoken to directly, one call after another, as
// the desktop's documentation describes it: each answer comes as the Response
// of a request object whose path is known before the call.
class RawPortalSession {
public:
    // The bus address is read from the environment at construction, and for a fixture member that
    // comes before SetUp runs.
    RawPortalSession()
        : m_bus(QDBusConnection::connectToBus(QString::fromUtf8(std::getenv("ORVANE_TEST_WAYLAND_BUS")),
                                              QStringLiteral("raw-portal")))
    {
    }
    ~RawPortalSession()
    {
        // m_session is filled only by a granted CreateSession, so a test that failed earlier has
        // nothing to close.
        if (!m_session.isEmpty())
            QDBusInterface(portalService, m_session, QStringLiteral("org.freedesktop.portal.Session"), m_bus)
                .call(QStringLiteral("Close"));
        // Qt keeps connections by name and would return the old one for "raw-portal". Giving the
        // name up lets the next test's fixture connect afresh.
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // The response code (0 granted, 1 cancelled, 2 failed), or none when no answer came.
    std::optional<uint> create()
    {
        // This token names the session object. The handle_token that request() adds is a different
        // one and names the request.
        QVariantMap options { { QStringLiteral("session_handle_token"), QStringLiteral("orvane_test") } };
        auto answer = request(QStringLiteral("CreateSession"), {}, options);
        // The handle arrives as a string, while the later calls want an object path, hence the
        // QDBusObjectPath conversions there.
        if (answer && *answer == 0)
            m_session = m_results.value(QStringLiteral("session_handle")).toString();
        return answer;
    }
    // monitor and window are bits for the "types" option and can be combined, 1 | 2 = 3 offering
    // both. pointerAsMetadata is a value for "cursor_mode" and does not belong in types.
    static constexpr uint monitor = 1;
    static constexpr uint window = 2;
    static constexpr uint pointerAsMetadata = 4;
    std::optional<uint> select(uint types, std::optional<uint> cursorMode = std::nullopt)
    {
        // With "multiple" false the dialog grants a single source, which share() relies on when it
        // expects exactly one node.
        QVariantMap options { { QStringLiteral("types"), types }, { QStringLiteral("multiple"), false } };
        // Without a mode the option is left out altogether, so the portal applies its own default.
        if (cursorMode)
            options.insert(QStringLiteral("cursor_mode"), *cursorMode);
        return request(QStringLiteral("SelectSources"), { QVariant::fromValue(QDBusObjectPath(m_session)) }, options);
    }
    // The dialog shows during this call.
    std::optional<uint> start()
    {
        auto answer = request(QStringLiteral("Start"), { QVariant::fromValue(QDBusObjectPath(m_session)), QString() }, {});
        if (answer && *answer == 0) {
            // The streams are an array of (node, properties) structures, a type Qt does not unpack
            // by itself, so the argument is read step by step.
            const QDBusArgument streams = m_results.value(QStringLiteral("streams")).value<QDBusArgument>();
            streams.beginArray();
            while (!streams.atEnd()) {
                uint node = 0;
                QVariantMap properties;
                streams.beginStructure();
                // The properties are not used, but a structure's fields have to be read in order
                // and in full to reach the next stream.
                streams >> node >> properties;
                streams.endStructure();
                // Nodes are added and never cleared, so one object is meant for one start. After a
                // refused start the list stays empty.
                m_nodes.push_back(node);
            }
            streams.endArray();
        }
        return answer;
    }
    const std::vector<uint32_t>& nodes() const { return m_nodes; }
    // A PipeWire connection of the caller's, or -1.
    int openPipeWireRemote()
    {
        QDBusInterface portal(portalService, portalPath, screenCastInterface, m_bus);
        // This method returns its descriptor in the reply itself, with no Response signal to
        // follow, so it does not go through request().
        const QDBusReply<QDBusUnixFileDescriptor> reply = portal.call(
            QStringLiteral("OpenPipeWireRemote"), QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap {});
        // The reply object closes its own descriptor when it goes away. The duplicate outlives it
        // and belongs to the caller, who must close it.
        return reply.isValid() ? dup(reply.value().fileDescriptor()) : -1;
    }

private:
    // Makes one portal call and waits for its Response signal. An error reply or a missed deadline
    // gives no value, which compares unequal to any code a test expects.
    std::optional<uint> request(const QString& method, QVariantList arguments, QVariantMap options)
    {
        // The counter makes each token new, so a late answer to an earlier request cannot be taken
        // for this one's.
        const QString token = QStringLiteral("orvane_%1").arg(++m_requests);
        // The portal builds the request path from the caller's unique name without its colon and
        // with dots as underscores. For ":1.42" and the first call that gives
        // /org/freedesktop/portal/desktop/request/1_42/orvane_1.
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        ResponseCatcher catcher;
        // Connected before the call is sent: the portal may answer as soon as it has the call, and
        // a signal with no listener yet would be lost.
        m_bus.connect(portalService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), &catcher, SLOT(take(uint, QVariantMap)));
        options.insert(QStringLiteral("handle_token"), token);
        // The options map is the last argument of the methods called this way, so callers pass
        // only what comes before it.
        arguments.append(options);
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface, method);
        call.setArguments(arguments);
        // This waits up to ten seconds for the method's reply, not for the user's choice. The
        // choice comes later as the signal, which the event loop below delivers.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10'000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
            return std::nullopt;
        }
        QEventLoop loop;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!catcher.response && std::chrono::steady_clock::now() < deadline) {
            // The timer ends each round of the loop after 20 ms, so the answer and the 90 second
            // deadline are looked at even when no event arrives.
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Replaced by each request, so create() and start() must read their results before the
        // next call.
        m_results = catcher.results;
        return catcher.response;
    }

    QDBusConnection m_bus;
    QString m_session;
    int m_requests = 0;
    QVariantMap m_results;
    std::vector<uint32_t> m_nodes;
};

// How many pixels of the latest frame have the client's colour, its crop and
// the last pointer picture.
class ColourCounter {
public:
    // Takes in one frame. The pixels are counted before the lock is taken, so a waiting test is
    // held up only while the totals are stored.
    void take(const PipeWireFrame& frame)
    {
        // Handled before the check for pixels, because a frame may bring a pointer picture and no
        // screen contents.
        if (frame.cursor && frame.cursor->bitmap && frame.cursor->bitmap->width > 0) {
            std::lock_guard lock(m_mutex);
            m_pointer = frame.cursor->bitmap;
            m_changed.notify_all();
        }
        if (!frame.pixels)
            return;
        // The colour is 0xRRGGBB while the pixel bytes lie in the order blue, green, red. A colour
        // of 0x112233 would be looked for as 33 22 11.
        const uint8_t blue = WaylandTestSession::clientColour & 0xff;
        const uint8_t green = (WaylandTestSession::clientColour >> 8) & 0xff;
        const uint8_t red = (WaylandTestSession::clientColour >> 16) & 0xff;
        int count = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                // The stride is in bytes and may exceed width * 4, so rows are found by it. The
                // fourth byte of the pixel is not compared.
                const uint8_t* pixel = frame.pixels + y * frame.stride + x * 4;
                count += pixel[0] == blue && pixel[1] == green && pixel[2] == red;
            }
        std::lock_guard lock(m_mutex);
        // A frame without a crop leaves the last one standing, unlike the count and size, which
        // describe the latest frame with pixels.
        if (frame.crop)
            m_crop = frame.crop;
        m_width = frame.width;
        m_height = frame.height;
        m_count = count;
        m_changed.notify_all();
    }
    bool waitForColour(int atLeast, std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The count is that of a single frame, not a sum over frames. If it is already high enough
        // this returns without waiting.
        return m_changed.wait_for(lock, timeout, [&] { return m_count >= atLeast; });
    }
    std::pair<int, int> size()
    {
        std::lock_guard lock(m_mutex);
        return { m_width, m_height };
    }
    bool waitForPointer(std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The pointer is never cleared once stored, so after this returns true pointer() has a
        // value for good.
        return m_changed.wait_for(lock, timeout, [&] { return m_pointer.has_value(); });
    }
    std::optional<PipeWireCursorBitmap> pointer()
    {
        std::lock_guard lock(m_mutex);
        return m_pointer;
    }
    std::optional<PipeWireRect> crop()
    {
        std::lock_guard lock(m_mutex);
        return m_crop;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<PipeWireRect> m_crop;
    std::optional<PipeWireCursorBitmap> m_pointer;
    int m_count = 0;
    int m_width = 0;
    int m_height = 0;
};

class ShareDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WaylandTestSession::enter()); }

    // Runs even when SetUp or the test failed halfway, so the stream and the descriptor may not
    // exist. The stream is stopped before the descriptor it was given is closed.
    void TearDown() override
    {
        if (stream)
            stream->stop();
        if (fd >= 0)
            close(fd);
    }

    // Shares what the dialog offers for these source types, answered with
    // Share, and reads the granted stream into the counter.
    void share(uint types, std::optional<uint> cursorMode = std::nullopt)
    {
        // A failed ASSERT leaves only this function, not the test calling it, so callers check
        // HasFatalFailure() before going on.
        ASSERT_EQ(portal.create(), 0u);
        ASSERT_EQ(portal.select(types, cursorMode), 0u);
        // Has to come before start(), which does not return until the dialog is answered.
        auto answered = ShareDialog::answerInBackground(ShareDialog::Choice::share);
        const auto started = portal.start();
        // Waited for before the result is asserted, so the background helper has finished even
        // when the start was refused.
        EXPECT_TRUE(answered.get());
        ASSERT_EQ(started, 0u);
        ASSERT_EQ(portal.nodes().size(), 1u);

        fd = portal.openPipeWireRemote();
        ASSERT_GE(fd, 0);
        stream.emplace(
            fd, portal.nodes()[0], [this](const PipeWireFrame& frame) { counter.take(frame); },
            [](const PlatformError&) {});
        stream->start();
    }

    RawPortalSession portal;
    ColourCounter counter;
    int fd = -1;
    // Declared after the counter, and so destroyed before it, because the frame callback writes to
    // the counter.
    std::optional<PipeWireScreenStream> stream;
};

// Asks for the pointer as metadata, so it arrives in the frame's cursor field. The colour
// threshold is half the client's window, 640 * 400 / 2 = 128000 pixels.
TEST_F(ShareDialogTest, SharingTheMonitorGivesItsPictureThroughThePortal)
{
    share(RawPortalSession::monitor, RawPortalSession::pointerAsMetadata);
    if (HasFatalFailure())
        return;
    // The client's window is 640 × 400; most of it is its background.
    EXPECT_TRUE(counter.waitForColour(640 * 400 / 2, 30s));
    EXPECT_EQ(counter.size(), std::make_pair(WaylandTestSession::monitorWidth, WaylandTestSession::monitorHeight));
    // The pointer, left where the dialog was answered, comes beside the picture.
    ASSERT_TRUE(counter.waitForPointer(30s));
    const auto pointer = counter.pointer();
    EXPECT_GT(pointer->height, 0);
    // Four bytes a pixel with no padding between rows: a 24 × 24 pointer has 2304 bytes.
    EXPECT_EQ(pointer->pixels.size(), size_t(pointer->width) * pointer->height * 4);
}

// Sharing a window still delivers a picture of the monitor's size; the crop alone tells where the
// window is.
TEST_F(ShareDialogTest, SharingAWindowGivesItsAreaAsTheCrop)
{
    share(RawPortalSession::window);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(counter.waitForColour(640 * 400 / 2, 30s));
    EXPECT_EQ(counter.size(), std::make_pair(WaylandTestSession::monitorWidth, WaylandTestSession::monitorHeight));
    // The client's window within the monitor-sized picture (its own title
    // bar is its own business).
    const auto crop = counter.crop();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 640);
    EXPECT_GE(crop->height, 300);
    EXPECT_LE(crop->height, 400);
}

TEST_F(ShareDialogTest, CancellingTheDialogRefusesTheStart)
{
    ASSERT_EQ(portal.create(), 0u);
    ASSERT_EQ(portal.select(RawPortalSession::monitor), 0u);
    auto answered = ShareDialog::answerInBackground(ShareDialog::Choice::cancel);
    const auto started = portal.start();
    EXPECT_TRUE(answered.get());
    // The value must be there and be 1. A dialog that was never answered would give no value and
    // fail here too.
    EXPECT_EQ(started, 1u);
    EXPECT_TRUE(portal.nodes().empty());
}

}

#include "ShareDialog_wtest.moc"
