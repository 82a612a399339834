/*
 * Checks that a capture draws the pointer into its pictures only while the stream's cursor
 * metadata is valid. A test producer plays the shared screen, and its node number goes to a fake
 * portal, which hands it on in the session the capture is built from. Delivered pictures are
 * reduced to luma and collected, and the test compares single pixels where the pointer should and
 * should not be. The producer must have its node before the portal session starts.
 */
#include "platform/PixelBuffer.h"
#include "platform/portal/PortalScreenCapture.h"
#include "platform/portal/ScreenCastPortal.h"
#include "support/FakeScreenCastPortal.h"
#include "support/PipeWireTestProducer.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "support/WaylandTestSession.h"

#include <gtest/gtest.h>
#include <spa/param/video/raw.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing_support::FakeScreenCastPortal;

namespace {

// The producer, the portal and the capture all use this size, so a pointer position can be looked
// up unchanged in the delivered luma.
constexpr int width = 64;
constexpr int height = 48;

// The delivered pictures' luma, one byte a pixel.
class Pictures {
public:
    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // capture it is given to.
    PortalScreenCapture::Deliver deliver()
    {
        return [this](ScreenSamplePtr sample) {
            const PixelBuffer& buffer = *sample->pixelBuffer;
            std::vector<uint8_t> luma(size_t(width) * height);
            // Copied row by row, since the buffer's rows may be longer than the picture is wide.
            for (int y = 0; y < height; ++y)
                std::memcpy(luma.data() + size_t(y) * width, buffer.planeData(0) + size_t(y) * buffer.bytesPerRow(0), width);
            std::lock_guard lock(m_mutex);
            m_pictures.push_back(std::move(luma));
            m_came.notify_all();
        };
    }
    size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_pictures.size();
    }
    // Returns the first picture beyond the given count, not the latest. after(3, ...) waits for a
    // fourth picture and returns index 3, or nothing when the time runs out.
    std::optional<std::vector<uint8_t>> after(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_came.wait_for(lock, timeout, [&] { return m_pictures.size() > count; }))
            return std::nullopt;
        return m_pictures[count];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_came;
    std::vector<std::vector<uint8_t>> m_pictures;
};

// Sleeps between checks without handling Qt events, so it suits conditions that other threads
// bring about. D-Bus calls go through callWhileSpinning instead.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}

// The capture on a session of a scripted portal that hands out the test
// session's PipeWire, with a test source as the shared screen.
class PortalScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WaylandTestSession::enter()); }

    // Declared first, so that the bus outlives the connections and portal objects made from it.
    testing_support::PrivateBus bus;
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    FakeScreenCastPortal portal { desktop, impostor };
    ScreenCastPortal client { bus.connect(QStringLiteral("recorder")) };
};

TEST_F(PortalScreenCaptureTest, ThePointerIsDrawnOnlyWhileTheDesktopSaysItIsOverTheShare)
{
    PipeWireTestProducer producer(SPA_VIDEO_FORMAT_BGRx, width, height, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(producer.start());
    ASSERT_TRUE(waitFor([&] { return producer.nodeId() != 0; }));
    // Set before the client starts, because the portal's answer to the start carries the node
    // number and size.
    portal.nodeID = producer.nodeId();
    portal.width = width;
    portal.height = height;
    portal.handsOutPipeWire = true;
    // The fake portal lives in this process and needs its events handled while the client waits
    // for an answer.
    std::shared_ptr<ScreenCastSession> session = testing_support::callWhileSpinning([&] { return client.start(std::nullopt); });
    ASSERT_TRUE(session);

    Pictures pictures;
    StreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.showsCursor = true;
    PortalScreenCapture capture(session, configuration, pictures.deliver(), [](const PlatformError&) {});
    testing_support::callWhileSpinning([&] { capture.start(); });
    ASSERT_TRUE(waitFor([&] { return producer.isStreaming(); }));

    // A black screen; the pointer a white square of 4 × 4 at its hotspot.
    PipeWireTestProducer::Cursor::Bitmap square { 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0xff) };
    // Without a new picture only the position is sent, and the receiver has to use the bitmap it
    // got before.
    const auto pointerAt = [&](int x, int y, bool newPicture) {
        return PipeWireTestProducer::Cursor { x, y, 0, 0, newPicture ? std::optional(square) : std::nullopt };
    };
    // Frames sent before the stream takes them are lost: sent until one arrives.
    PipeWireTestProducer::Frame over;
    over.cursor = pointerAt(20, 20, true);
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         pictures.count() == 0 && std::chrono::steady_clock::now() < deadline;) {
        producer.send(over);
        pictures.after(0, 500ms);
    }
    ASSERT_GT(pictures.count(), 0u);
    // Several of the frames sent above may still be on their way. Half a second without a new
    // picture means they are through; otherwise exchange() could take a late one for its answer.
    for (size_t count = 0; count != pictures.count();) {
        count = pictures.count();
        std::this_thread::sleep_for(500ms);
    }

    const auto exchange = [&](const PipeWireTestProducer::Frame& frame) {
        // Read before sending, so that a picture arriving at once still counts as new.
        const size_t before = pictures.count();
        EXPECT_TRUE(producer.send(frame));
        return pictures.after(before, 20s);
    };
    const auto lumaAt = [](const std::vector<uint8_t>& luma, int x, int y) { return int(luma[size_t(y) * width + x]); };

    const auto drawn = exchange(over);
    ASSERT_TRUE(drawn);
    // The square covers 20 to 23 both ways, so (21, 21) is inside it and (40, 40) is screen. The
    // limits of 200 and 30 hold for white and black in both full and limited range luma.
    EXPECT_GT(lumaAt(*drawn, 21, 21), 200);
    EXPECT_LT(lumaAt(*drawn, 40, 40), 30);

    // The pointer left the shared screen: the desktop marks its metadata invalid.
    PipeWireTestProducer::Frame left;
    // No cursor is set on this frame. The whole picture is searched, so a pointer left at any
    // position is found.
    const auto without = exchange(left);
    ASSERT_TRUE(without);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_LT(lumaAt(*without, x, y), 30) << "a pointer drawn at " << x << ", " << y;

    // It comes back, moving alone: drawn again at its new place, with the picture it had.
    PipeWireTestProducer::Frame back;
    // With neither screen contents nor a pointer bitmap in the frame, the capture must build the
    // picture from what it kept of both.
    back.pictureless = true;
    back.cursor = pointerAt(40, 30, false);
    const auto returned = exchange(back);
    ASSERT_TRUE(returned);
    EXPECT_GT(lumaAt(*returned, 41, 31), 200);
    EXPECT_LT(lumaAt(*returned, 21, 21), 30);
}
