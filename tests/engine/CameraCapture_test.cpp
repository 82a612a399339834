/*
 * Checks how a camera is opened, configured, started and fed into a recording, at three levels.
 * The first tests drive CameraCapture on a fake camera system, where the constructor opens and
 * configures the device and start() and stop() are then run on its session queue. The
 * EngineCamerasTest cases ask ScreenRecordingEngine for lists of camera ids and read the result
 * from the same fakes the engine holds. The CameraCaptureOnV4L2 cases put the real
 * V4L2CameraSystem on scripted device calls. Frames travel from the device handle to the frame
 * queue, so the tests hop through that queue before they look at a result.
 */
#include "engine/CameraCapture.h"
#include "engine/CameraRecording.h"
#include "engine/CaptureError.h"
#include "engine/Hop.h"
#include "engine/RecordingSession.h"
#include "engine/ScreenRecordingEngine.h"
#include "fakes/FakeCameraHotplug.h"
#include "fakes/FakeCameraSystem.h"
#include "fakes/FakeMovieWriter.h"
#include "fakes/FakePermissionBroker.h"
#include "fakes/ScriptedV4L2Io.h"
#include "platform/v4l2/V4L2CameraSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace {

// Builds a range whose frame duration is 1000 over the rate in thousandths, so that fractional
// rates survive: rate(30) gives 1000/30000 and rate(30.005) gives 1000/30005.
CameraFrameRateRange rate(double fps)
{
    return { fps, { 1000, static_cast<int32_t>(std::lround(fps * 1000)) } };
}

CameraFormat format(uint32_t pixelFormat, int width, int height, std::vector<CameraFrameRateRange> ranges)
{
    return { pixelFormat, width, height, std::move(ranges) };
}

// A 4 × 2 picture with one luma value everywhere and neutral chroma (128). The first luma byte is
// enough to tell which delivered frame reached the writer.
PixelBufferPtr picture(uint8_t luma)
{
    auto buffer = PixelBuffer::create(PixelFormat::nv12VideoRange, 4, 2);
    std::memset(buffer->planeData(0), luma, buffer->planeSize(0));
    std::memset(buffer->planeData(1), 128, buffer->planeSize(1));
    return buffer;
}

// Runs the work and hands back a copy of the CaptureError it throws. If nothing is thrown, the
// test is marked as failed, but a notRecording error is still returned so that the caller's
// further checks can run. Exceptions of another type pass through.
CaptureError captureErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const CaptureError& error) {
        return error;
    }
    ADD_FAILURE() << "no CaptureError";
    return CaptureError::notRecording();
}

}

TEST(CameraCaptureBestFormat, PrefersAreaThenRateThenUncompressed)
{
    const uint32_t yuyv = CameraPixelFormats::yuyv;
    const uint32_t mjpeg = CameraPixelFormats::mjpeg;
    struct Case {
        const char* name;
        std::vector<CameraFormat> formats;
        std::optional<size_t> expected;
    };
    // Each expected value is an index into the formats of its case, or nullopt when none can be
    // used. Area is compared first: 1920 × 1080 at 5 fps (2,073,600 pixels) beats 640 × 480 at 60
    // fps (307,200 pixels). Rates as close as 30 and 30.005 count as equal, which is why the first
    // two cases are decided by order and by compression.
    const Case cases[] = {
        { "30.00 before 30.005: the first", { format(yuyv, 640, 480, { rate(30) }), format(yuyv, 640, 480, { rate(30.005) }) }, 0 },
        { "a JPEG first loses to an uncompressed twin", { format(mjpeg, 640, 480, { rate(30) }), format(yuyv, 640, 480, { rate(30.005) }) }, 1 },
        { "an uncompressed first stays", { format(yuyv, 640, 480, { rate(30) }), format(mjpeg, 640, 480, { rate(30) }) }, 0 },
        { "60 beats 30", { format(yuyv, 640, 480, { rate(30) }), format(mjpeg, 640, 480, { rate(60) }) }, 1 },
        { "60 beats 30 in either order", { format(mjpeg, 640, 480, { rate(60) }), format(yuyv, 640, 480, { rate(30) }) }, 0 },
        { "a larger area at a lower rate", { format(yuyv, 640, 480, { rate(60) }), format(mjpeg, 1920, 1080, { rate(5) }) }, 1 },
        { "the fastest range counts", { format(yuyv, 640, 480, { rate(30) }), format(yuyv, 640, 480, { rate(15), rate(60), rate(20) }) }, 1 },
        { "formats without rates or area are skipped", { format(yuyv, 1920, 1080, {}), format(yuyv, 0, 480, { rate(30) }), format(yuyv, 320, 240, { rate(30) }) }, 2 },
        { "nothing usable", { format(yuyv, 1920, 1080, {}) }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto best = CameraCapture::bestFormat({ "cam", "Cam", c.formats });
        // Both must be present or both absent before either is dereferenced below; a mismatch ends
        // the test here.
        ASSERT_EQ(best.has_value(), c.expected.has_value());
        if (!best)
            continue;
        EXPECT_EQ(best->format, c.formats[*c.expected]);
    }
    // The duration is the one of the fastest range.
    const auto best = CameraCapture::bestFormat({ "cam", "Cam", { format(yuyv, 640, 480, { rate(30), { 60, { 1, 60 } } }) } });
    EXPECT_EQ(best->frameDuration, (MediaTime { 1, 60 }));
}

class CameraCaptureTest : public ::testing::Test {
protected:
    FakeCameraSystem cameras;
};

TEST_F(CameraCaptureTest, AppliesTheBestFormatAndItsRate)
{
    // The camera starts with 640 × 480 at 30 fps and gains a larger format with two rates. The
    // larger area wins, then its faster range, hence 1280 wide, 1/60 and a nominal rate of 60.
    auto device = FakeCameraSystem::camera("usb-cam", "Desk Cam", 640, 480, 30);
    device.formats.push_back({ CameraPixelFormats::nv12, 1280, 720, { rate(10), { 60, { 1, 60 } } } });
    CameraCapture capture(cameras, device);
    EXPECT_EQ(capture.deviceID(), "usb-cam");
    EXPECT_EQ(capture.name(), "Desk Cam");
    EXPECT_EQ(capture.queue().label(), "Velkor.camera.frames.usb-cam");
    EXPECT_EQ(capture.sessionQueue().label(), "Velkor.camera.session.usb-cam");
    EXPECT_DOUBLE_EQ(capture.nominalFPS(), 60);
    const auto handle = cameras.latest("usb-cam");
    EXPECT_EQ(handle->configuredFormat()->width, 1280);
    EXPECT_EQ(handle->configuredDuration(), (MediaTime { 1, 60 }));
    // Constructing the capture opens and configures the device but does not start it; streaming
    // waits for start().
    EXPECT_EQ(handle->startCount(), 0);
}

TEST_F(CameraCaptureTest, KeepsThirtyWhenTheCameraCannotBeConfigured)
{
    // There are two ways to end without an applied rate. The first camera offers 60 fps but
    // refuses the configuration, so 60 must not be reported. The second has no formats, so
    // configuring is not even attempted. Both fall back to 30.
    cameras.refuseConfiguration("usb-cam");
    CameraCapture refused(cameras, FakeCameraSystem::camera("usb-cam", "Cam", 640, 480, 60));
    EXPECT_DOUBLE_EQ(refused.nominalFPS(), 30);
    CameraCapture formatless(cameras, { "other", "Other", {} });
    EXPECT_DOUBLE_EQ(formatless.nominalFPS(), 30);
    EXPECT_EQ(cameras.latest("other")->configureCount(), 0);
}

TEST_F(CameraCaptureTest, ReportsWhyACameraCannotBeOpened)
{
    struct Case {
        CameraDeviceError error;
        const char* english;
    };
    // The device's own text reaches the user for the reason "failed" alone. The other two reasons
    // have fixed wording, and their detail "x" must not appear in the message.
    const Case cases[] = {
        { { CameraDeviceError::Reason::failed, "Permission denied" }, "Camera \"Desk\" is not available: Permission denied" },
        { { CameraDeviceError::Reason::notCapture, "x" }, "Camera \"Desk\" is not available: Could not add the camera input" },
        { { CameraDeviceError::Reason::noUsableFormat, "x" }, "Camera \"Desk\" is not available: Could not add the camera output" },
    };
    for (const Case& c : cases) {
        cameras.failOpen("usb-cam", c.error);
        const CaptureError error = captureErrorOf([&] { CameraCapture(cameras, FakeCameraSystem::camera("usb-cam", "Desk")); });
        EXPECT_EQ(error.kind(), CaptureError::Kind::cameraFailed);
        EXPECT_EQ(error.text().en, QString::fromUtf8(c.english));
    }
}

// Follows frames with different lumas through preview, attach, a blocked queue and detach, then
// compares the lumas that reached the camera's writer. Each step adds a frame that has to be kept
// or dropped for its own reason.
TEST_F(CameraCaptureTest, FeedsTheNewestFrameToTheRecordingOnly)
{
    CameraCapture capture(cameras, FakeCameraSystem::camera("usb-cam", "Cam"));
    // start() and stop() belong on the session queue, while attach() and detachRecording() run on
    // the frame queue. hop() waits for the work and passes on its result.
    hop(capture.sessionQueue(), [&] { capture.start(); });
    auto handle = cameras.latest("usb-cam");
    ASSERT_TRUE(handle->running());

    auto writer = std::make_shared<FakeMovieWriter>();
    // The session gets a writer of its own, so what is counted in the camera's writer comes from
    // the camera recording alone.
    auto session = std::make_shared<RecordingSession>(QStringLiteral("/tmp/R"), QStringLiteral("/tmp/R/R.mov"), std::nullopt,
                                                      QStringLiteral("/tmp/R/R system.wav"), 64, 48, HostClock::shared(),
                                                      FakeMovieWriter::factoryFor(std::make_shared<FakeMovieWriter>()));
    const MediaTime t0 { 10'000'000'000, HostClock::timescale };
    session->setT0Time(t0);
    // Host times are in nanoseconds here: at(10) is 10,000,000,000 + 10,000,000.
    auto at = [&](int milliseconds) { return MediaTime { t0.value + milliseconds * 1'000'000, HostClock::timescale }; };

    handle->deliver({ picture(10), at(0) }); // preview only: no recording yet
    // An empty hop comes back after the work queued before it is done. Without it the check could
    // run before the frame was handled.
    hop(capture.queue(), [] {});
    EXPECT_FALSE(capture.session()->latestFrame().isNull());

    auto recording = std::make_shared<CameraRecording>(1, QStringLiteral("/tmp/R/R cam1 Cam.mov"), QStringLiteral("Cam"), session,
                                                       capture.nominalFPS(), false, false, FakeMovieWriter::factoryFor(writer));
    hop(capture.queue(), [&] { capture.attach(recording); });
    // The first frame the recording sees lies 10 ms after time zero, so the movie is opened with a
    // black frame at 0. That is where the 16 in the expected lumas comes from.
    handle->deliver({ picture(20), at(10) });
    hop(capture.queue(), [] {});
    // A frame without a picture is dropped even though its time is valid.
    handle->deliver({ nullptr, at(20) });
    hop(capture.queue(), [] {});
    handle->deliver({ picture(30), { 0, 0 } }); // no valid time
    hop(capture.queue(), [] {});

    // While the queue is busy, newer frames replace the one waiting.
    std::promise<void> release;
    // Holds the frame queue until the promise is set, so the next three frames arrive while none
    // can be handled. The promise is captured by reference and must outlive this block; the hop
    // that detaches the recording waits for that.
    capture.queue().async([&] { release.get_future().wait(); });
    handle->deliver({ picture(40), at(40) });
    handle->deliver({ picture(50), at(50) });
    handle->deliver({ picture(60), at(60) });
    release.set_value();
    // Detaching is queued behind the waiting frame, so luma 60 is still written before the
    // recording is handed back. Lumas 40 and 50 were replaced by then, and 70 comes after the
    // detach and is left out.
    EXPECT_EQ(hop(capture.queue(), [&] { return capture.detachRecording(); }), recording);
    handle->deliver({ picture(70), at(70) });
    hop(capture.queue(), [] {});

    std::vector<int> lumas;
    for (const auto& append : writer->appends())
        lumas.push_back(append.buffer->planeData(0)[0]);
    EXPECT_EQ(lumas, (std::vector<int> { 16, 20, 60 })); // black at 0, then 10 ms and the newest
    hop(capture.sessionQueue(), [&] { capture.stop(); });
    EXPECT_FALSE(handle->running());
}

TEST_F(CameraCaptureTest, StartFailsWhenTheCameraIsBusy)
{
    cameras.failStart("usb-cam", { CameraDeviceError::Reason::failed, "VIDIOC_REQBUFS: Device or resource busy" });
    // A busy camera can still be opened and configured; the failure comes from start() and travels
    // through hop() to the calling thread.
    CameraCapture capture(cameras, FakeCameraSystem::camera("usb-cam", "Desk"));
    const CaptureError error = captureErrorOf([&] { hop(capture.sessionQueue(), [&] { capture.start(); }); });
    EXPECT_EQ(error.text().en, "Camera \"Desk\" is not available: VIDIOC_REQBUFS: Device or resource busy");
}

namespace {

// Runs a real engine on fake cameras and permissions. The fakes are shared with the engine's
// platform, so a test can change devices, failures or permission after the engine exists. They are
// declared before the engine: they exist when the constructor body uses them, and the engine is
// destroyed first.
class EngineCamerasTest : public ::testing::Test {
protected:
    EngineCamerasTest()
    {
        EnginePlatform platform;
        platform.cameraHotplug = std::make_unique<FakeCameraHotplug>();
        platform.cameras = cameras;
        platform.permissions = permissions;
        engine = std::make_unique<ScreenRecordingEngine>(std::move(platform));
        cameras->setDevices({ FakeCameraSystem::camera("a", "Cam A"), FakeCameraSystem::camera("b", "Cam B"),
                              FakeCameraSystem::camera("c", "Cam C") });
    }

    // Waits for the engine to finish, so the fakes can be read straight afterwards. A failure of
    // the request comes out of await() as an exception, which setCamerasFailure() relies on.
    void setCameras(QStringList ids) { testing_support::await(engine->setCameras(std::move(ids))); }

    CaptureError setCamerasFailure(QStringList ids)
    {
        return captureErrorOf([&] { setCameras(std::move(ids)); });
    }

    std::shared_ptr<FakeCameraSystem> cameras = std::make_shared<FakeCameraSystem>();
    std::shared_ptr<FakePermissionBroker> permissions = std::make_shared<FakePermissionBroker>();
    std::unique_ptr<ScreenRecordingEngine> engine;
};

}

TEST_F(EngineCamerasTest, RunsOneCapturePerRequestedCamera)
{
    EXPECT_EQ(engine->previewSession("a"), nullptr);
    // The repeated "a" must not open the camera a second time.
    setCameras({ "a", "b", "a" });
    EXPECT_EQ(cameras->opened("a").size(), 1u);
    EXPECT_TRUE(cameras->latest("a")->running());
    EXPECT_TRUE(cameras->latest("b")->running());
    const auto previewA = engine->previewSession("a");
    EXPECT_NE(previewA, nullptr);

    setCameras({ "b", "a" }); // nothing new: no second open, no prompt
    EXPECT_EQ(cameras->openCount(), 2);
    EXPECT_EQ(engine->previewSession("a"), previewA);

    // An id missing from the new list means its capture is stopped once and destroyed. The fake
    // handle can still be read after that.
    setCameras({ "b" });
    EXPECT_EQ(engine->previewSession("a"), nullptr);
    EXPECT_EQ(cameras->latest("a")->stopCount(), 1);
    EXPECT_TRUE(cameras->latest("a")->destroyed());
    EXPECT_TRUE(cameras->latest("b")->running());
}

TEST_F(EngineCamerasTest, AsksForAccessOnceAndOnlyForNewCameras)
{
    permissions->set(PermissionBroker::MediaType::video, PermissionBroker::Status::notDetermined, true);
    // Two new cameras share one prompt, and asking for the same two again adds none.
    setCameras({ "a", "b" });
    EXPECT_EQ(permissions->prompts(PermissionBroker::MediaType::video), 1);
    setCameras({ "a", "b" });
    EXPECT_EQ(permissions->prompts(PermissionBroker::MediaType::video), 1);

    // Refused: the dropped camera is stopped first, and nothing new is opened.
    permissions->set(PermissionBroker::MediaType::video, PermissionBroker::Status::denied);
    // Cameras "a" and "b" are running here. "a" is dropped, "b" is kept, and "c" is the new one
    // that needs permission, so the call fails but "b" goes on.
    EXPECT_EQ(setCamerasFailure({ "b", "c" }).kind(), CaptureError::Kind::cameraPermission);
    EXPECT_EQ(cameras->latest("a")->stopCount(), 1);
    EXPECT_TRUE(cameras->opened("c").empty());
    EXPECT_NE(engine->previewSession("b"), nullptr);
}

TEST_F(EngineCamerasTest, ReportsTheFirstFailureAfterTryingEveryCamera)
{
    cameras->failOpen("a", { CameraDeviceError::Reason::failed, "No such device" });
    cameras->failStart("c", { CameraDeviceError::Reason::failed, "Device or resource busy" });
    // "gone" is not in the device list and causes no error of its own. "a" fails on opening and
    // "c" on starting; the error reported is the one for "a", the earlier of the two in the
    // request, and "b" between them still runs.
    const CaptureError error = setCamerasFailure({ "gone", "a", "b", "c" });
    EXPECT_EQ(error.text().en, "Camera \"Cam A\" is not available: No such device");
    EXPECT_EQ(engine->previewSession("a"), nullptr);
    EXPECT_NE(engine->previewSession("b"), nullptr);
    EXPECT_EQ(engine->previewSession("c"), nullptr); // busy: left out, and asked again next time
    EXPECT_TRUE(cameras->latest("c")->destroyed());

    cameras->clearFailures("c");
    cameras->clearFailures("a");
    // The failed cameras were not kept, so the same request tries them again, while "b" keeps the
    // capture it has.
    setCameras({ "a", "b", "c" });
    EXPECT_NE(engine->previewSession("c"), nullptr);
    EXPECT_EQ(cameras->opened("b").size(), 1u);
}

TEST_F(EngineCamerasTest, ACameraPluggedBackGetsANewCapture)
{
    setCameras({ "a", "b" });
    const auto first = cameras->latest("a");
    const auto oldPreview = engine->previewSession("a");
    first->unplug();
    // The ids are the same as before, but the capture of an unplugged camera cannot be reused. "a"
    // is opened a second time with a new preview session, and "b" is untouched.
    setCameras({ "a", "b" });
    ASSERT_EQ(cameras->opened("a").size(), 2u);
    EXPECT_TRUE(first->destroyed());
    EXPECT_TRUE(cameras->latest("a")->running());
    EXPECT_NE(engine->previewSession("a"), oldPreview);
    EXPECT_EQ(cameras->opened("b").size(), 1u);

    // Still unplugged when asked: it just goes.
    cameras->latest("a")->unplug();
    cameras->setDevices({ FakeCameraSystem::camera("b", "Cam B") });
    // An id that is no longer in the device list is left out without an error; a thrown one would
    // end this test.
    setCameras({ "a", "b" });
    EXPECT_EQ(engine->previewSession("a"), nullptr);
}

TEST(CameraCaptureOnV4L2, ChoosesAndAppliesTheLargestFormat)
{
    auto io = std::make_shared<ScriptedV4L2Io>();
    auto camera = io->addCamera("/dev/video0", 0, "usb-Cam-video-index0", "");
    camera->card = "Cam";
    // Both pixel formats reach 1920 × 1080, so the rate decides: YUYV manages 5 fps there and
    // MJPEG 30. Being uncompressed would help YUYV at equal rates only.
    camera->formats = {
        { V4L2_PIX_FMT_YUYV, { { 640, 480, { { 1, 30 } }, std::nullopt }, { 1920, 1080, { { 1, 5 } }, std::nullopt } }, std::nullopt },
        { V4L2_PIX_FMT_MJPEG, { { 1920, 1080, { { 1, 15 }, { 1, 30 } }, std::nullopt } }, std::nullopt },
    };
    V4L2CameraSystem system(io);
    const auto device = CameraCapture::device(system, "usb-Cam-video-index0");
    ASSERT_TRUE(device.has_value());
    // A device is looked up by its id, and the path of its device node is not accepted in its
    // place.
    EXPECT_FALSE(CameraCapture::device(system, "/dev/video0").has_value());

    CameraCapture capture(system, *device);
    EXPECT_DOUBLE_EQ(capture.nominalFPS(), 30);
    ASSERT_TRUE(camera->appliedFormat().has_value());
    EXPECT_EQ(camera->appliedFormat()->pixelformat, static_cast<uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(camera->appliedFormat()->width, 1920u);
    EXPECT_EQ(camera->appliedInterval()->denominator, 30u);
    hop(capture.sessionQueue(), [&] { capture.start(); });
    EXPECT_TRUE(camera->streaming());
    hop(capture.sessionQueue(), [&] { capture.stop(); });
    EXPECT_FALSE(camera->streaming());
}

TEST(CameraCaptureOnV4L2, ACameraBusyInAnotherProgramFailsToStart)
{
    auto io = std::make_shared<ScriptedV4L2Io>();
    auto camera = io->addCamera("/dev/video0", 0, "usb-Cam-video-index0", "");
    camera->card = "Cam";
    camera->formats = { { V4L2_PIX_FMT_YUYV, { { 640, 480, { { 1, 60 } }, std::nullopt } }, std::nullopt } };
    // The two errors hit different steps. Setting the format fails during construction, which is
    // tolerated and leaves the rate at 30 instead of the offered 60. Requesting buffers fails in
    // start(), which is reported.
    camera->setFormatErrno = EBUSY;
    camera->requestBuffersErrno = EBUSY;
    V4L2CameraSystem system(io);
    CameraCapture capture(system, *CameraCapture::device(system, "usb-Cam-video-index0"));
    EXPECT_DOUBLE_EQ(capture.nominalFPS(), 30); // could not be configured
    EXPECT_FALSE(camera->appliedFormat().has_value());
    const CaptureError error = captureErrorOf([&] { hop(capture.sessionQueue(), [&] { capture.start(); }); });
    EXPECT_EQ(error.kind(), CaptureError::Kind::cameraFailed);
    // The system's own error text is compared with strerror() at run time, because its wording can
    // differ between C libraries and locales.
    EXPECT_TRUE(error.text().en.contains(QString::fromUtf8(std::strerror(EBUSY)))) << error.text().en.toStdString();
}

TEST_F(EngineCamerasTest, ListsEachCameraOnce)
{
    // Two entries share the id "a". The first one keeps its place and its name, and "Cam A again"
    // is left out.
    cameras->setDevices({ FakeCameraSystem::camera("a", "Cam A"), FakeCameraSystem::camera("b", "Cam B"),
                          FakeCameraSystem::camera("a", "Cam A again") });
    EXPECT_EQ(testing_support::await(engine->availableCameras()), (QList<CameraDevice> { { "a", "Cam A" }, { "b", "Cam B" } }));
}
