/*
 * Runs the V4L2 camera system and its streams against scripted cameras instead of hardware. A test
 * usually adds a camera to `io`, opens it through `system`, starts the stream with a FrameLog
 * handler and pushes frames by hand. Frames arrive on the capture thread, so tests wait on the log
 * or poll with eventually() before they look. The scripted camera's counts of queued buffers,
 * mappings and open descriptors show whether the stream gave everything back. The last test alone
 * uses the real system.
 */
#include "fakes/ScriptedV4L2Io.h"
#include "platform/v4l2/V4L2CameraStream.h"
#include "platform/v4l2/V4L2CameraSystem.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Camera = ScriptedV4L2Camera;

// A fixed size with a list of frame intervals; the empty last field means no stepwise range.
Camera::Size size(int width, int height, std::vector<v4l2_fract> intervals)
{
    return { width, height, std::move(intervals), std::nullopt };
}

// Frames as the capture thread hands them over.
class FrameLog {
public:
    CameraStream::FrameHandler handler()
    {
        return [this](CameraFrame frame) {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(std::move(frame));
            m_arrived.notify_all();
        };
    }

    // Gives up after 5 s and returns false. More frames than asked for also satisfy it, so a test
    // that needs an exact number checks frames() as well.
    bool waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_frames.size() >= count; });
    }

    // Returns a copy, so a test can inspect it without the lock while further frames arrive.
    std::vector<CameraFrame> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<CameraFrame> m_frames;
};

// A YUYV picture whose left half has luma 40 and right half luma 200, chroma (90, 160).
std::vector<uint8_t> yuyvPicture(int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 2));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            // YUYV packs two pixels into four bytes: luma, U, luma, V. That makes two bytes per
            // pixel and needs an even width; at width 64, the pair at x = 2 of row 1 starts at
            // byte (64 + 2) * 2 = 132.
            uint8_t* pair = &bytes[static_cast<size_t>((y * width + x) * 2)];
            const uint8_t luma = x < width / 2 ? 40 : 200;
            pair[0] = luma;
            pair[1] = 90;
            pair[2] = luma;
            pair[3] = 160;
        }
    return bytes;
}

// Tries at once and then every 2 ms until the condition holds or 5 s pass. It stops at the first
// true, so a condition that acts, such as pushFrame(), is repeated only until it has succeeded
// once.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class V4L2CameraTest : public ::testing::Test {
protected:
    // Returns the scripted camera so that a test can go on pushing frames or setting errors after
    // the stream is open. Its intervals are seconds per frame: 1/30 means 30 frames a second.
    std::shared_ptr<Camera> addWebcam(const std::string& devnode = "/dev/video0", unsigned minor = 0)
    {
        auto camera = io->addCamera(devnode, minor, "usb-Scripted_Webcam-video-index0", "pci-0000:00:14.0-usb-0:1:1.0");
        camera->formats = { { V4L2_PIX_FMT_YUYV, { size(64, 48, { { 1, 30 }, { 1, 15 } }) }, std::nullopt } };
        return camera;
    }

    // Goes through devices() first, because open() accepts only cameras that discovery has found.
    std::unique_ptr<CameraStream> openOnly()
    {
        auto devices = system.devices();
        EXPECT_EQ(devices.size(), 1u);
        return system.open(devices.at(0));
    }

    // Must be declared before `system`, whose initializer uses it. Being shared, it still accepts
    // cameras after the system has been built.
    std::shared_ptr<ScriptedV4L2Io> io = std::make_shared<ScriptedV4L2Io>();
    V4L2CameraSystem system { io };
};

}

TEST_F(V4L2CameraTest, ListsCaptureNodesWithStableIDsAndTheirFormats)
{
    auto webcam = io->addCamera("/dev/video0", 0, "usb-Acme_Cam_123-video-index0", "pci-0000:00:14.0-usb-0:1:1.0");
    webcam->card = "Acme Cam";
    webcam->formats = {
        { V4L2_PIX_FMT_YUYV, { size(640, 480, { { 1, 30 }, { 1, 15 } }), size(320, 240, { { 1, 60 } }) }, std::nullopt },
        { V4L2_PIX_FMT_H264, { size(1920, 1080, { { 1, 30 } }) }, std::nullopt },
        { V4L2_PIX_FMT_MJPEG, { { 1920, 1080, {}, v4l2_frmival_stepwise { { 1, 60 }, { 1, 5 }, { 1, 1 } } } }, std::nullopt },
    };
    // The same camera seen through a second node is listed once.
    io->addCamera("/dev/video1", 1, "usb-Acme_Cam_123-video-index0", "")->formats = webcam->formats;
    // Without the first kind of name, the path name becomes the unique ID.
    auto pathOnly = io->addCamera("/dev/video2", 2, "", "platform-vivid.0");
    pathOnly->card = "Path Camera";
    pathOnly->formats = { { V4L2_PIX_FMT_NV12, {}, v4l2_frmsize_stepwise { 16, 1280, 16, 16, 720, 16 } } };
    // With neither name, the ID is put together from bus info and card: "platform:bare Bare".
    auto bare = io->addCamera("/dev/video3", 3, "", "");
    bare->card = "Bare";
    bare->busInfo = "platform:bare";
    // A node that only outputs is not a camera.
    io->addCamera("/dev/video4", 4, "usb-Out", "")->deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    // A node that has vanished by the time it is opened is left out, unlike one that exists but
    // refuses access.
    io->addCamera("/dev/video5", 5, "usb-Gone", "")->openErrno = ENOENT;
    // Not this user's to open: listed by its udev name, and opening it says why.
    io->addCamera("/dev/video6", 6, "usb-Locked", "", "Locked Cam")->openErrno = EACCES;

    const auto devices = system.devices();
    // Seven nodes are scripted; the duplicate, the output-only node and the vanished one drop out.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].uniqueID, "usb-Acme_Cam_123-video-index0");
    EXPECT_EQ(devices[0].name, "Acme Cam");
    EXPECT_EQ(devices[1].uniqueID, "platform-vivid.0");
    EXPECT_EQ(devices[2].uniqueID, "platform:bare Bare");
    EXPECT_EQ(devices[3].uniqueID, "usb-Locked");
    // The card name cannot be read without opening the node, so the udev name stands in.
    EXPECT_EQ(devices[3].name, "Locked Cam");
    try {
        system.open(devices[3]);
        ADD_FAILURE() << "a camera without access was opened";
    } catch (const CameraDeviceError& error) {
        EXPECT_EQ(std::string(error.what()), std::strerror(EACCES));
    }

    // H.264 is missing although the camera offers it. The stepwise MJPEG intervals from 1/60 to
    // 1/5 s appear as their fastest rate alone, 60.
    const std::vector<CameraFormat> expected {
        { V4L2_PIX_FMT_YUYV, 640, 480, { { 30, { 1, 30 } }, { 15, { 1, 15 } } } },
        { V4L2_PIX_FMT_YUYV, 320, 240, { { 60, { 1, 60 } } } },
        { V4L2_PIX_FMT_MJPEG, 1920, 1080, { { 60, { 1, 60 } } } },
    };
    EXPECT_EQ(devices[0].formats, expected);
    ASSERT_EQ(devices[1].formats.size(), 1u);
    // A stepwise size range is listed once, at its maximum. No intervals were scripted for it, so
    // it has no frame rates.
    EXPECT_EQ(devices[1].formats[0].width, 1280);
    EXPECT_EQ(devices[1].formats[0].height, 720);
    EXPECT_TRUE(devices[1].formats[0].frameRateRanges.empty());
    // Discovery opens the node to query it and must close it again.
    EXPECT_EQ(webcam->openDescriptors(), 0);
}

TEST_F(V4L2CameraTest, OpensOnlyCamerasFoundByDiscovery)
{
    addWebcam();
    // Has a node path where the unique ID belongs. The node exists, yet open() must match
    // discovered IDs and not take the string as a path.
    CameraDeviceInfo tampered { "/dev/video0", "x", {} };
    EXPECT_THROW(system.open(tampered), CameraDeviceError);
    EXPECT_NE(openOnly(), nullptr);
}

TEST_F(V4L2CameraTest, AppliesTheFormatAndCyclesItsBuffers)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    ASSERT_TRUE(stream->configure({ V4L2_PIX_FMT_YUYV, 64, 48, {} }, { 1, 30 }));
    EXPECT_EQ(camera->appliedFormat()->width, 64u);
    EXPECT_EQ(camera->appliedInterval()->denominator, 30u);

    FrameLog log;
    stream->start(log.handler());
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(camera->mappedBuffers(), 4);
    EXPECT_EQ(camera->queuedBuffers(), 4);
    // A running stream refuses a new format, even the same one.
    EXPECT_FALSE(stream->configure({ V4L2_PIX_FMT_YUYV, 64, 48, {} }, { 1, 30 }));

    // More frames than buffers: each one is given back after its copy.
    const auto picture = yuyvPicture(64, 48);
    // Ten frames pass through four buffers, so the run would stall if buffers were not queued
    // again.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(eventually([&] { return camera->pushFrame(picture, { 100, i * 1000 }); }));
        ASSERT_TRUE(log.waitFor(static_cast<size_t>(i + 1)));
    }
    const auto frames = log.frames();
    ASSERT_EQ(frames.size(), 10u);
    // The driver's time is seconds and microseconds: frame 3 has 100 s + 3000 µs, which is 100.003
    // s or 100,003,000,000 ns.
    EXPECT_EQ(frames[3].pts, (MediaTime { 100'003'000'000, HostClock::timescale }));
    const PixelBuffer& image = *frames[9].image;
    EXPECT_EQ(image.format(), PixelFormat::nv12VideoRange);
    EXPECT_EQ(image.width(), 64);
    EXPECT_EQ(image.height(), 48);
    EXPECT_EQ(image.luma()[0], 40);
    // Column 63 lies in the bright right half. Chroma is interleaved as U, V, and all values come
    // through unchanged, as the picture is only rearranged from YUYV to NV12.
    EXPECT_EQ(image.luma()[63], 200);
    EXPECT_EQ(image.chroma()[0], 90);
    EXPECT_EQ(image.chroma()[1], 160);
    // Polled, since the last buffer may go back to the driver only after the handler has run.
    EXPECT_TRUE(eventually([&] { return camera->queuedBuffers() == 4; }));
    EXPECT_FALSE(stream->preview()->latestFrame().isNull());

    stream->stop();
    EXPECT_FALSE(camera->streaming());
    EXPECT_EQ(camera->mappedBuffers(), 0);
    // stop() releases the buffers; the descriptor has to be closed once the stream itself is gone.
    stream.reset();
    EXPECT_EQ(camera->openDescriptors(), 0);
}

TEST_F(V4L2CameraTest, TimesFramesAtDequeueWhenTheDriverClockIsNotMonotonic)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    FrameLog log;
    // Starts without configure(), so the stream works with the format the camera already has.
    stream->start(log.handler());
    const MediaTime before = HostClock().now();
    // The COPY flag says the timestamp does not come from the monotonic clock. The 5 s must
    // therefore be ignored and the host clock read at dequeue, between the two readings around
    // this push.
    ASSERT_TRUE(eventually([&] { return camera->pushFrame(yuyvPicture(64, 48), { 5, 0 }, V4L2_BUF_FLAG_TIMESTAMP_COPY); }));
    ASSERT_TRUE(log.waitFor(1));
    const MediaTime after = HostClock().now();
    const MediaTime pts = log.frames()[0].pts;
    EXPECT_GE(pts, before);
    EXPECT_LE(pts, after);
}

TEST_F(V4L2CameraTest, SkipsFramesTheDriverMarksAsBroken)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    FrameLog log;
    stream->start(log.handler());
    const auto picture = yuyvPicture(64, 48);
    ASSERT_TRUE(eventually([&] { return camera->pushFrame(picture, { 1, 0 }, V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_ERROR); }));
    // A 64 x 48 YUYV picture needs 6144 bytes, so three cannot be a whole frame.
    ASSERT_TRUE(eventually([&] { return camera->pushFrame({ 1, 2, 3 }, { 2, 0 }); })); // short picture
    ASSERT_TRUE(eventually([&] { return camera->pushFrame(picture, { 3, 0 }); }));
    // The good frame is pushed last, so its arrival shows that the two before it have been dealt
    // with.
    ASSERT_TRUE(log.waitFor(1));
    // Skipped frames must return their buffers too, or a few broken ones would use up all four.
    EXPECT_TRUE(eventually([&] { return camera->queuedBuffers() == 4; }));
    const auto frames = log.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pts.seconds(), 3.0);
}

TEST_F(V4L2CameraTest, StopReturnsWhileTheCameraIsStalled)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    FrameLog log;
    stream->start(log.handler());
    // No frame has been pushed, so the capture thread has nothing to wake it. A stop that took
    // effect only between frames would hang here.
    stream->stop();
    EXPECT_FALSE(stream->isRunning());
    EXPECT_FALSE(camera->streaming());
    EXPECT_TRUE(log.frames().empty());
    // A stopped stream starts again.
    stream->start(log.handler());
    ASSERT_TRUE(eventually([&] { return camera->pushFrame(yuyvPicture(64, 48), { 1, 0 }); }));
    EXPECT_TRUE(log.waitFor(1));
}

TEST_F(V4L2CameraTest, AnUnpluggedCameraIsGoneForGood)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    FrameLog log;
    stream->start(log.handler());
    ASSERT_TRUE(eventually([&] { return camera->pushFrame(yuyvPicture(64, 48), { 1, 0 }); }));
    ASSERT_TRUE(log.waitFor(1));
    camera->unplug();
    // Polled, because the capture thread notices the loss by itself.
    EXPECT_TRUE(eventually([&] { return stream->isGone(); }));
    EXPECT_FALSE(stream->isRunning());
    // Stopping after the loss must still work, as the owner may not know of it yet.
    stream->stop();
    // Unlike a stopped stream, a gone one refuses to start again.
    EXPECT_THROW(stream->start(log.handler()), CameraDeviceError);
    stream.reset();
    EXPECT_EQ(camera->openDescriptors(), 0);
    EXPECT_EQ(log.frames().size(), 1u);
}

TEST_F(V4L2CameraTest, AStreamStuckInAnErrorCountsAsGone)
{
    auto camera = addWebcam();
    auto stream = openOnly();
    FrameLog log;
    stream->start(log.handler());
    camera->breakStreaming();
    EXPECT_TRUE(eventually([&] { return stream->isGone(); }));
    stream->stop();
}

TEST_F(V4L2CameraTest, ABusyCameraFailsToStartAndCannotBeConfigured)
{
    auto camera = addWebcam();
    camera->setFormatErrno = EBUSY;
    camera->requestBuffersErrno = EBUSY;
    auto stream = openOnly();
    // A refused format is reported by the return value, while start() below throws.
    EXPECT_FALSE(stream->configure({ V4L2_PIX_FMT_YUYV, 64, 48, {} }, { 1, 30 }));
    FrameLog log;
    try {
        stream->start(log.handler());
        FAIL() << "a busy camera started";
    } catch (const CameraDeviceError& error) {
        EXPECT_NE(std::string(error.what()).find(std::strerror(EBUSY)), std::string::npos) << error.what();
    }
    EXPECT_FALSE(stream->isRunning());
    // Busy is temporary: the stream is not marked as gone and may be started again.
    EXPECT_FALSE(stream->isGone());
    EXPECT_EQ(camera->mappedBuffers(), 0);

    // Moves the failure one step later. Buffers are now granted and only switching the stream on
    // fails, so the mappings made by then must be undone.
    camera->requestBuffersErrno = 0;
    camera->streamOnErrno = EBUSY;
    EXPECT_THROW(stream->start(log.handler()), CameraDeviceError);
    EXPECT_EQ(camera->mappedBuffers(), 0);
}

TEST_F(V4L2CameraTest, DecodesMJPEGIntoVideoRangeNV12)
{
    auto camera = io->addCamera("/dev/video0", 0, "usb-Jpeg", "");
    camera->formats = { { V4L2_PIX_FMT_MJPEG, { size(32, 16, { { 1, 30 } }) }, std::nullopt } };
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Blackens the left half of the white picture, giving both ends of the luma range.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray jpeg;
    QBuffer device(&jpeg);
    device.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&device, "JPG", 100));

    auto stream = openOnly();
    FrameLog log;
    stream->start(log.handler());
    ASSERT_TRUE(eventually([&] {
        return camera->pushFrame(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), { 1, 0 });
    }));
    // Starts with the JPEG marker FF D8 but has no picture behind it, so it looks like JPEG and
    // fails only in decoding.
    ASSERT_TRUE(eventually([&] { return camera->pushFrame({ 0xff, 0xd8, 0x00 }, { 2, 0 }); })); // broken
    ASSERT_TRUE(log.waitFor(1));
    const PixelBuffer& image = *log.frames().at(0).image;
    EXPECT_EQ(image.width(), 32);
    EXPECT_EQ(image.height(), 16);
    // JPEG luma covers 0 to 255, while video range puts black at 16 and white at 235. The samples
    // are in row 2 at columns 4 and 28, away from the edge in the middle where compression blurs,
    // and 3 allows for rounding.
    EXPECT_NEAR(image.luma()[2 * 32 + 4], 16, 3);
    EXPECT_NEAR(image.luma()[2 * 32 + 28], 235, 3);
    // Black and white have no colour, and neutral chroma is 128.
    EXPECT_NEAR(image.chroma()[0], 128, 3);
    // All four buffers back means the broken frame has been handled as well, so the count of one
    // below is final.
    EXPECT_TRUE(eventually([&] { return camera->queuedBuffers() == 4; }));
    EXPECT_EQ(log.frames().size(), 1u);
}

TEST(V4L2SystemCameras, AreListedThroughUdevWithUniqueIDs)
{
    // This machine has no camera; the real udev and V4L2 calls still run.
    std::set<QString> ids;
    for (const CameraDeviceInfo& device : CameraSystem::shared()->devices()) {
        EXPECT_FALSE(device.uniqueID.isEmpty());
        // insert() reports false for an ID already seen, so two cameras that share one fail here.
        EXPECT_TRUE(ids.insert(device.uniqueID).second);
    }
}
