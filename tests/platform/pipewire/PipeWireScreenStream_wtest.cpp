/*
 * Runs PipeWireScreenStream against a test source inside a Wayland test session with a real
 * PipeWire server. The fixture's link starts the source, connects a stream to its node and waits
 * until frames flow; exchange then sends one frame and returns the one that arrives. Consumer
 * supplies the stream's handlers and keeps copies of what they get, guarded by a mutex, so that
 * the test's thread can wait for frames and endings. The tests check pixel formats, crop and
 * pointer data, size changes, and how a stream ends.
 */
#include "platform/pipewire/PipeWireScreenStream.h"
#include "support/PipeWireTestProducer.h"
#include "support/WaylandTestSession.h"

#include <gtest/gtest.h>
#include <spa/param/video/raw.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The clock matters: the pointer test compares these values with times the stream gives, which
// works only if both come from the monotonic clock.
int64_t monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A frame as the stream delivered it, with the picture copied out.
struct Received {
    bool hasPicture = false;
    int width = 0;
    int height = 0;
    // As the stream reported it. The copy in bgr is packed and has no padding between rows.
    int stride = 0;
    // Each pixel's first three bytes (B, G, R), row after row.
    std::vector<uint8_t> bgr;
    int64_t ptsNanoseconds = 0;
    int64_t arrivedNanoseconds = 0;
    std::optional<PipeWireRect> crop;
    std::optional<PipeWireCursor> cursor;
};

// Collects what a stream reports. The handlers hold a pointer to this object, so it must outlive
// the stream they are given to.
class Consumer {
public:
    PipeWireScreenStream::FrameHandler frameHandler()
    {
        return [this](const PipeWireFrame& frame) {
            Received copy;
            copy.hasPicture = frame.pixels != nullptr;
            copy.width = frame.width;
            copy.height = frame.height;
            copy.stride = frame.stride;
            // Rows are found by stride, not width, since padding may follow a row. With a stride
            // of 640, pixel 2 of row 1 starts at 640 + 8 = 648, and bytes 648 to 650 are copied;
            // the fourth is left out.
            if (frame.pixels)
                for (int y = 0; y < frame.height; ++y)
                    for (int x = 0; x < frame.width; ++x)
                        copy.bgr.insert(copy.bgr.end(), frame.pixels + y * frame.stride + x * 4,
                                        frame.pixels + y * frame.stride + x * 4 + 3);
            copy.ptsNanoseconds = frame.ptsNanoseconds;
            copy.arrivedNanoseconds = monotonicNow();
            copy.crop = frame.crop;
            copy.cursor = frame.cursor;
            // Taken after the copying, so that the lock is held just for the append.
            std::lock_guard lock(m_mutex);
            m_frames.push_back(std::move(copy));
            m_changed.notify_all();
        };
    }
    PipeWireScreenStream::EndHandler endHandler()
    {
        return [this](const PlatformError& error) {
            std::lock_guard lock(m_mutex);
            // Counted and not just flagged, so that a second ending would be noticed.
            ++m_endings;
            m_endCode = error.code();
            m_changed.notify_all();
        };
    }

    size_t frameCount()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    // The first frame after the first `after` ones, waiting up to timeout.
    std::optional<Received> frameAfter(size_t after, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Frames are appended and not removed, so an index stays valid: with after = 3 this waits
        // for a fourth frame and returns m_frames[3]. One that came before the call is returned at
        // once.
        if (!m_changed.wait_for(lock, timeout, [&] { return m_frames.size() > after; }))
            return std::nullopt;
        return m_frames[after];
    }
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Also true at once if the end came before the call.
        return m_changed.wait_for(lock, timeout, [&] { return m_endings > 0; });
    }
    int endings()
    {
        std::lock_guard lock(m_mutex);
        return m_endings;
    }
    int endCode()
    {
        std::lock_guard lock(m_mutex);
        return m_endCode;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_frames;
    int m_endings = 0;
    int m_endCode = 0;
};

// Polls the condition every 20 ms and stops at the first true. Conditions may therefore act as
// well as look: exchange passes one that sends a frame, which is repeated while refused and goes
// out once.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A connection of its own to the session's PipeWire server, as the portal hands out.
class PipeWireScreenStreamTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test's body from running without a session.
    void SetUp() override { ASSERT_TRUE(WaylandTestSession::enter()); }

    // Starts the producer and a stream from it; when it returns true, both
    // are linked and the link carries every frame sent.
    ::testing::AssertionResult link(PipeWireTestProducer& producer, int remoteFd = -1)
    {
        if (!producer.start())
            return ::testing::AssertionFailure() << "the test source could not reach PipeWire";
        // The stream needs the node's id, which the server gives some time after the start; 0
        // means that there is none yet.
        if (!waitFor([&] { return producer.nodeId() != 0; }))
            return ::testing::AssertionFailure() << "the test source got no node";
        stream = std::make_unique<PipeWireScreenStream>(remoteFd, producer.nodeId(), consumer.frameHandler(),
                                                        consumer.endHandler());
        stream->start();
        if (!waitFor([&] { return producer.isStreaming(); }))
            return ::testing::AssertionFailure() << "the stream was not linked to the test source";
        // The first frames may go before the stream takes them: frames are
        // sent until one arrives, and the late ones are let in before the test goes on.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Sends one frame per round and waits up to half a second for it, for 20 seconds at most.
        while (consumer.frameCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            producer.send({});
            consumer.frameAfter(0, 500ms);
        }
        if (consumer.frameCount() == 0)
            return ::testing::AssertionFailure() << "no frame came through the link";
        // Goes on until the count stands still for half a second. With one frame there, the first
        // round sees 0 against 1 and sleeps; if a late one makes it 2, another round follows. A
        // straggler let through here would be taken by exchange for the answer to its own frame.
        for (size_t count = 0; count != consumer.frameCount();) {
            count = consumer.frameCount();
            std::this_thread::sleep_for(500ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Sends one frame and returns the next one that arrives.
    std::optional<Received> exchange(PipeWireTestProducer& producer, const PipeWireTestProducer::Frame& frame)
    {
        // Counted before sending, as the frame may arrive before send has even returned.
        const size_t before = consumer.frameCount();
        // Refused while a new size is agreed.
        if (!waitFor([&] { return producer.send(frame); }))
            return std::nullopt;
        return consumer.frameAfter(before, 20s);
    }

    // Must stay declared before stream. Members are destroyed in reverse order, so the stream goes
    // first, while the consumer its handlers point to still exists.
    Consumer consumer;
    std::unique_ptr<PipeWireScreenStream> stream;
};

struct FormatCase {
    const char* name;
    uint32_t format;
    // The bytes of every pixel as the producer writes them, and as B, G, R
    // after delivery.
    uint8_t sent[4];
    uint8_t delivered[3];
};

// Joins the fixture's link and exchange with a FormatCase parameter.
class PipeWireFormatTest : public PipeWireScreenStreamTest, public ::testing::WithParamInterface<FormatCase> { };

TEST_P(PipeWireFormatTest, DeliversThePictureAsBGRxWithItsTime)
{
    const FormatCase& format = GetParam();
    PipeWireTestProducer producer(format.format, 160, 90, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(link(producer));
    PipeWireTestProducer::Frame frame;
    std::copy(std::begin(format.sent), std::end(format.sent), frame.bytes);
    frame.ptsNanoseconds = 123'456'789'000;
    const auto received = exchange(producer, frame);
    ASSERT_TRUE(received);
    ASSERT_TRUE(received->hasPicture);
    EXPECT_EQ(received->width, 160);
    EXPECT_EQ(received->height, 90);
    // Padding is allowed, so the stride may be more than the 640 bytes of a row's pixels.
    EXPECT_GE(received->stride, 160 * 4);
    EXPECT_EQ(received->ptsNanoseconds, 123'456'789'000);
    // All 14400 pixels are compared, 43200 bytes, so a wrong row offset shows as well as a wrong
    // byte order.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 160 * 90; ++i)
        expected.insert(expected.end(), std::begin(format.delivered), std::end(format.delivered));
    EXPECT_EQ(received->bgr, expected);
}

// The RGB orders must have their first and third byte swapped: 0x10 sent as red arrives last. An
// alpha of 0x80 doesn't change the colours.
INSTANTIATE_TEST_SUITE_P(
    Formats, PipeWireFormatTest,
    ::testing::Values(FormatCase { "BGRx", SPA_VIDEO_FORMAT_BGRx, { 0x10, 0x20, 0x30, 0x00 }, { 0x10, 0x20, 0x30 } },
                      FormatCase { "BGRA", SPA_VIDEO_FORMAT_BGRA, { 0x10, 0x20, 0x30, 0x80 }, { 0x10, 0x20, 0x30 } },
                      FormatCase { "RGBx", SPA_VIDEO_FORMAT_RGBx, { 0x10, 0x20, 0x30, 0x00 }, { 0x30, 0x20, 0x10 } },
                      FormatCase { "RGBA", SPA_VIDEO_FORMAT_RGBA, { 0x10, 0x20, 0x30, 0x80 }, { 0x30, 0x20, 0x10 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeWireScreenStreamTest, EachFrameCarriesItsCropAndPointer)
{
    // The pointer's picture is sent as RGBA (GNOME's order) and arrives as BGRA.
    PipeWireTestProducer producer(SPA_VIDEO_FORMAT_BGRx, 320, 180, SPA_VIDEO_FORMAT_RGBA);
    ASSERT_TRUE(link(producer));

    PipeWireTestProducer::Frame first;
    first.ptsNanoseconds = 5'000'000'000;
    first.crop = PipeWireTestProducer::Crop { 40, 20, 200, 100 };
    // Sixteen different bytes, so that a misplaced one is seen. Red and blue change places and
    // alpha stays: 1, 2, 3, 4 arrives as 3, 2, 1, 4.
    PipeWireTestProducer::Cursor::Bitmap arrow { 2, 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } };
    // Position 100, 50, then the hotspot 1, 2, then the picture.
    first.cursor = PipeWireTestProducer::Cursor { 100, 50, 1, 2, arrow };
    const auto withPicture = exchange(producer, first);
    ASSERT_TRUE(withPicture);
    EXPECT_EQ(withPicture->crop, (PipeWireRect { 40, 20, 200, 100 }));
    ASSERT_TRUE(withPicture->cursor);
    EXPECT_EQ(withPicture->cursor->x, 100);
    EXPECT_EQ(withPicture->cursor->y, 50);
    EXPECT_EQ(withPicture->cursor->hotspotX, 1);
    EXPECT_EQ(withPicture->cursor->hotspotY, 2);
    ASSERT_TRUE(withPicture->cursor->bitmap);
    EXPECT_EQ(withPicture->cursor->bitmap->width, 2);
    EXPECT_EQ(withPicture->cursor->bitmap->height, 2);
    EXPECT_EQ(withPicture->cursor->bitmap->pixels,
              (std::vector<uint8_t> { 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16 }));

    // The pointer moved alone: no picture, no new bitmap, no time of its own.
    PipeWireTestProducer::Frame moved;
    moved.pictureless = true;
    moved.cursor = PipeWireTestProducer::Cursor { 110, 60, 1, 2, std::nullopt };
    // With no time sent, the stream has to give one itself. It must lie between this moment and
    // the frame's arrival.
    const int64_t beforeMove = monotonicNow();
    const auto pointerOnly = exchange(producer, moved);
    ASSERT_TRUE(pointerOnly);
    EXPECT_FALSE(pointerOnly->hasPicture);
    EXPECT_FALSE(pointerOnly->crop);
    ASSERT_TRUE(pointerOnly->cursor);
    EXPECT_EQ(pointerOnly->cursor->x, 110);
    EXPECT_EQ(pointerOnly->cursor->y, 60);
    EXPECT_FALSE(pointerOnly->cursor->bitmap);
    EXPECT_GE(pointerOnly->ptsNanoseconds, beforeMove);
    EXPECT_LE(pointerOnly->ptsNanoseconds, pointerOnly->arrivedNanoseconds);

    // A crop reaching past the picture is clipped to it; the pointer's
    // metadata marked invalid (it left the shared area) hides the pointer.
    PipeWireTestProducer::Frame overhanging;
    // The picture is 320 by 180, so from 300, 170 just 20 by 10 of the crop is left. No pointer is
    // set on this frame, which is what marks the metadata invalid.
    overhanging.crop = PipeWireTestProducer::Crop { 300, 170, 100, 100 };
    const auto clipped = exchange(producer, overhanging);
    ASSERT_TRUE(clipped);
    EXPECT_TRUE(clipped->hasPicture);
    EXPECT_EQ(clipped->crop, (PipeWireRect { 300, 170, 20, 10 }));
    // The pointer's entry is still there but says "not shown", which differs from a frame that
    // carries no news of the pointer.
    ASSERT_TRUE(clipped->cursor);
    EXPECT_FALSE(clipped->cursor->shown);
    EXPECT_FALSE(clipped->cursor->bitmap);
}

TEST_F(PipeWireScreenStreamTest, FollowsASizeChange)
{
    PipeWireTestProducer producer(SPA_VIDEO_FORMAT_BGRx, 200, 100, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(link(producer));
    PipeWireTestProducer::Frame frame;
    frame.bytes[1] = 0xff;
    const auto before = exchange(producer, frame);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 200);

    // The new size is agreed with the stream before frames can go out again; exchange repeats its
    // send until then.
    producer.resize(120, 80);
    // Changes the colour from green to red along with the size, so that an old picture can't pass
    // for the new one.
    frame.bytes[1] = 0x00;
    frame.bytes[2] = 0xff;
    const auto after = exchange(producer, frame);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 120);
    EXPECT_EQ(after->height, 80);
    // Stops the test here if the size is wrong, since the lines below index into the data. They
    // look at the red byte of the first and of the last pixel.
    ASSERT_EQ(after->bgr.size(), size_t(120 * 80 * 3));
    EXPECT_EQ(after->bgr[2], 0xff);
    EXPECT_EQ(after->bgr[after->bgr.size() - 1], 0xff);
}

TEST_F(PipeWireScreenStreamTest, EndsOnceWhenTheSourceGoesAway)
{
    PipeWireTestProducer producer(SPA_VIDEO_FORMAT_BGRx, 64, 64, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(link(producer));
    ASSERT_TRUE(exchange(producer, {}));
    producer.stop();
    ASSERT_TRUE(consumer.waitForEnd(20s));
    EXPECT_EQ(consumer.endCode(), PipeWireStreamErrors::sourceGone);
    // From here on nothing more may come, neither during the pause nor from calling stop on a
    // stream that has already ended.
    const size_t frames = consumer.frameCount();
    std::this_thread::sleep_for(300ms);
    stream->stop();
    EXPECT_EQ(consumer.endings(), 1);
    EXPECT_EQ(consumer.frameCount(), frames);
}

TEST_F(PipeWireScreenStreamTest, UsesAGivenConnectionAndLeavesItToTheCaller)
{
    // Passed to link in place of the default -1, so the stream talks over this connection and
    // opens none itself.
    const int fd = PipeWireTestProducer::connectToServer();
    ASSERT_GE(fd, 0);
    PipeWireTestProducer producer(SPA_VIDEO_FORMAT_BGRx, 64, 64, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(link(producer, fd));
    EXPECT_TRUE(exchange(producer, {}));
    stream->stop();
    // A stop asked for by the caller is not reported as an ending.
    EXPECT_EQ(consumer.endings(), 0);
    // fcntl gives -1 for a closed descriptor. The stream may use the one it was given but must
    // leave it open, and the test closes it below.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the caller's descriptor was closed";
    close(fd);
}

TEST_F(PipeWireScreenStreamTest, AConnectionThatBreaksEndsTheStream)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // With the other end closed, the socket is valid but no server will answer on it.
    close(pair[1]);
    PipeWireScreenStream broken(pair[0], 1, consumer.frameHandler(), consumer.endHandler());
    // The break may be noticed at two moments, and both are accepted: start throws
    // connectionFailed, or it returns and the end handler gets connectionLost.
    try {
        broken.start();
        EXPECT_TRUE(consumer.waitForEnd(20s));
        EXPECT_EQ(consumer.endCode(), PipeWireStreamErrors::connectionLost);
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), PipeWireStreamErrors::connectionFailed);
    }
    // Reached on both ways, so stop must also work after a start that threw. The descriptor is
    // closed after it, while the stream no longer uses it.
    broken.stop();
    close(pair[0]);
    EXPECT_EQ(consumer.frameCount(), 0u);
}

}
