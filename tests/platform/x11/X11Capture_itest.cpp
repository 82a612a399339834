/*
 * Runs the capture system against an X server on which the tests open windows of one plain colour,
 * and checks what is listed and which pictures arrive. A capture test opens its windows first,
 * reads the shareable content, builds a filter from an entry of it and starts a stream. Samples
 * reach a FrameCollector through a SerialQueue while the test thread polls the collector until a
 * condition holds or time runs out. Colours are compared in video range YCbCr, as the pictures are
 * I420. Where a test counts or drops samples, it first syncs the queue so that none is still on
 * its way.
 */
#include "platform/capture/LinuxCaptureSystem.h"
#include "platform/threading/SerialQueue.h"
#include "platform/x11/X11ShareableContent.h"
#include "support/PrivateXServer.h"
#include "support/X11TestWindows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// Keeps the samples it is given, and with them their pixel buffers, until clear() or its own end.
// Samples arrive on the stream's queue while the test thread reads, so access goes through the
// mutex.
class FrameCollector final : public StreamOutput {
public:
    void didOutputScreenSample(const ScreenSamplePtr& sample) override
    {
        std::lock_guard lock(mutex);
        samples.push_back(sample);
    }
    // Hands out a copy, so a test can walk the samples without the lock while more arrive.
    std::vector<ScreenSamplePtr> snapshot()
    {
        std::lock_guard lock(mutex);
        return samples;
    }
    // Searches from the newest sample back, skipping idle ones, which carry no picture. Gives null
    // until a complete frame has arrived, so tests wait for that before they use the result.
    ScreenSamplePtr lastComplete()
    {
        std::lock_guard lock(mutex);
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            if ((*it)->status == FrameStatus::complete)
                return *it;
        return nullptr;
    }
    // Drops the collector's hold on the pictures; the buffer test relies on this to make buffers
    // free again.
    void clear()
    {
        std::lock_guard lock(mutex);
        samples.clear();
    }
    std::mutex mutex;
    std::vector<ScreenSamplePtr> samples;
};

struct YCbCr {
    int y, cb, cr;
};

// In I420 one chroma sample covers a block of 2 by 2 pixels, so x and y are halved for planes 1
// and 2: pixel (101, 100) reads luma at column 101 and chroma at column 50. Rows are stepped by
// the plane's own bytesPerRow, which may be more than its width.
YCbCr pixelAt(const PixelBuffer& buffer, int x, int y)
{
    const auto sample = [&](int plane, int column, int row) {
        return buffer.planeData(plane)[row * buffer.bytesPerRow(plane) + column];
    };
    return { sample(0, x, y), sample(1, x / 2, y / 2), sample(2, x / 2, y / 2) };
}

// BT.709 video range of an sRGB colour.
YCbCr bt709(uint32_t rgb)
{
    const double r = ((rgb >> 16) & 0xff) / 255.0, g = ((rgb >> 8) & 0xff) / 255.0, b = (rgb & 0xff) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Luma spans 16 to 235 and chroma 16 to 240 around 128. Red 0xff0000 has y = 0.2126, which
    // gives Y = 63, Cb = 102 and Cr = 240.
    return { int(std::lround(16 + 219 * y)), int(std::lround(128 + 224 * (b - y) / 1.8556)),
             int(std::lround(128 + 224 * (r - y) / 1.5748)) };
}

// Allows 3 steps a component for rounding in the conversion. The point should lie inside an area
// of one colour, since a chroma block across an edge can mix two.
void expectColour(const PixelBuffer& buffer, int x, int y, uint32_t rgb)
{
    const YCbCr got = pixelAt(buffer, x, y);
    const YCbCr want = bt709(rgb);
    EXPECT_NEAR(got.y, want.y, 3) << "at " << x << "," << y;
    EXPECT_NEAR(got.cb, want.cb, 3) << "at " << x << "," << y;
    EXPECT_NEAR(got.cr, want.cr, 3) << "at " << x << "," << y;
}

// The pointer leads into content.windows, so it holds only as long as that content does; null
// means that the window is not listed.
const ShareableWindow* findWindow(const ShareableContent& content, uint32_t id)
{
    for (const auto& window : content.windows)
        if (window.windowID == id)
            return &window;
    return nullptr;
}

// A common start for the streams: at most 60 frames a second and no cursor, so that the pointer
// neither marks a picture nor makes a frame complete. Tests change single fields afterwards.
StreamConfiguration screenConfiguration(int width, int height)
{
    StreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.minimumFrameInterval = { 1, 60 };
    configuration.showsCursor = false;
    configuration.queueDepth = 8;
    return configuration;
}
}

TEST(X11Capture, ListsTheDisplayAndTheTopLevelWindowsWithoutAWindowManager)
{
    X11TestWindows windows;
    const auto editor = windows.open({ .title = QStringLiteral("Notes — draft 2"), .applicationClass = QStringLiteral("Editor"), .pid = 4242, .rgb = 0x00ff00, .x = 50, .y = 60, .width = 300, .height = 200 });
    const auto legacy = windows.open({ .title = QStringLiteral("Old style"), .applicationClass = QStringLiteral("Legacy"), .legacyTitleOnly = true });
    const auto dock = windows.open({ .title = QStringLiteral("Panel"), .windowType = QStringLiteral("DOCK") });
    const auto desktop = windows.open({ .title = QStringLiteral("Desktop"), .windowType = QStringLiteral("DESKTOP") });
    const auto hidden = windows.open({ .title = QStringLiteral("Hidden"), .mapped = false });
    LinuxCaptureSystem system;

    const ShareableContent content = system.shareableContent(true, true);
    ASSERT_FALSE(content.displays.empty());
    EXPECT_EQ(content.displays[0].width, 1920);
    EXPECT_EQ(content.displays[0].height, 1080);
    EXPECT_EQ(content.displays[0].frame, (ContentRect { 0, 0, 1920, 1080 }));

    const ShareableWindow* found = findWindow(content, editor);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title, QStringLiteral("Notes — draft 2"));
    ASSERT_TRUE(found->owningApplication);
    EXPECT_EQ(found->owningApplication->processID, 4242);
    EXPECT_EQ(found->owningApplication->applicationName, QStringLiteral("Editor"));
    EXPECT_EQ(found->windowLayer, 0);
    EXPECT_EQ(found->frame, (ContentRect { 50, 60, 300, 200 }));
    EXPECT_TRUE(found->onScreen);
    EXPECT_EQ(findWindow(content, legacy)->title, QStringLiteral("Old style"));
    // A dock stays in the list, but on another layer than the 0 of an ordinary window.
    EXPECT_NE(findWindow(content, dock)->windowLayer, 0);
    EXPECT_EQ(findWindow(content, desktop), nullptr);
    EXPECT_EQ(findWindow(content, hidden), nullptr);
    // Front first: the last window opened is on top.
    EXPECT_EQ(content.windows.front().windowID, dock);
    const bool listsEditor = std::any_of(content.applications.begin(), content.applications.end(),
                                         [](const ShareableApplication& app) { return app.processID == 4242; });
    EXPECT_TRUE(listsEditor);

    // With both flags off the desktop window is listed as well, while the unmapped one still is
    // not.
    const ShareableContent everything = system.shareableContent(false, false);
    EXPECT_NE(findWindow(everything, desktop), nullptr);
    // Without a window manager an unmapped top-level is no window of any application.
    EXPECT_EQ(findWindow(everything, hidden), nullptr);

    // Every display has a name from the server.
    const auto names = system.screenNames();
    for (const auto& display : content.displays)
        EXPECT_TRUE(names.count(display.displayID)) << display.displayID;
}

TEST(X11Capture, EdidMonitorNameIsReadFromItsDescriptor)
{
    std::vector<uint8_t> edid(128, 0);
    // An 18-byte EDID display descriptor: the tag 0xFC in byte 3 marks a monitor name, and the
    // text starts at byte 5, ends at 0x0A and is padded with a space. Neither the line feed nor
    // the padding may show up in the name.
    const uint8_t descriptor[18] = { 0, 0, 0, 0xFC, 0, 'D', 'E', 'L', 'L', ' ', 'U', '2', '7', '2', '0', 'Q', 0x0A, ' ' };
    // Descriptors start at bytes 54, 72, 90 and 108 of the block; using the second shows that the
    // search goes past the first.
    std::copy(std::begin(descriptor), std::end(descriptor), edid.begin() + 72);
    EXPECT_EQ(edidMonitorName(edid), QStringLiteral("DELL U2720Q"));
    // A block without a name descriptor and an empty one both give no name, not an empty string.
    EXPECT_EQ(edidMonitorName(std::vector<uint8_t>(128, 0)), std::nullopt);
    EXPECT_EQ(edidMonitorName({}), std::nullopt);
}

TEST(X11Capture, AWindowIsCapturedWithItsColoursAndUnchangedFramesAreIdle)
{
    X11TestWindows windows;
    // On the 1920 by 1080 screen this window reaches to 2020 and 1140, so part of it lies beyond
    // the right and bottom edges.
    const auto window = windows.open({ .title = QStringLiteral("Red"), .pid = 4242, .rgb = 0xff0000, .x = 1700, .y = 900, .width = 320, .height = 240 });
    // A window on top of it does not show in a window's own capture.
    windows.open({ .title = QStringLiteral("Cover"), .pid = 4243, .rgb = 0x0000ff, .x = 1650, .y = 850, .width = 100, .height = 100 });
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    const ShareableWindow* target = findWindow(content, window);
    ASSERT_NE(target, nullptr);

    // Declared before the stream and so destroyed after it, as the stream delivers its samples
    // here.
    SerialQueue queue("Velkor.video");
    auto collector = std::make_shared<FrameCollector>();
    auto configuration = screenConfiguration(320, 240);
    configuration.scalesToFit = true;
    configuration.preservesAspectRatio = true;
    auto stream = system.makeStream(ContentFilter::window(*target), configuration, {});
    stream->addOutput(collector, StreamOutputType::screen, queue);
    stream->startCapture();
    // Ten samples are more than the one picture of an unchanged window needs, so the later ones
    // should be idle.
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->snapshot().size() >= 10; }));

    const auto first = collector->lastComplete();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->pixelBuffer);
    EXPECT_EQ(first->pixelBuffer->width(), 320);
    EXPECT_EQ(first->pixelBuffer->height(), 240);
    EXPECT_EQ(first->pixelBuffer->format(), PixelFormat::i420VideoRange);
    // Window point (10, 10) is (1710, 910) on the screen, underneath the blue cover, which ends at
    // (1750, 950).
    expectColour(*first->pixelBuffer, 10, 10, 0xff0000);
    // Point (300, 220) would be (2000, 1120), off the screen; a copy of the screen could not
    // supply it.
    expectColour(*first->pixelBuffer, 300, 220, 0xff0000);
    const auto frames = collector->snapshot();
    EXPECT_EQ(frames.back()->status, FrameStatus::idle);
    EXPECT_FALSE(frames.back()->pixelBuffer);
    // Idle samples carry a time too, and times must rise strictly over both kinds.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i]->presentationTime->value, frames[i - 1]->presentationTime->value);

    // New pictures are told from old ones by comparing sample pointers, so holding `first` also
    // keeps its address from being used again.
    windows.fill(window, 0x00ff00);
    ASSERT_TRUE(testing_support::spinUntil([&] {
        auto last = collector->lastComplete();
        return last != first && last != nullptr;
    }));
    expectColour(*collector->lastComplete()->pixelBuffer, 160, 120, 0x00ff00);
    stream->stopCapture();
}

TEST(X11Capture, ADisplayIsCapturedAsARectangleOfTheScreen)
{
    X11TestWindows windows;
    const auto green = windows.open({ .title = QStringLiteral("Green"), .pid = 4242, .rgb = 0x00ff00, .x = 0, .y = 0, .width = 400, .height = 300 });
    // Blue covers x 200 to 600 and y 150 to 450, so it hides the lower right quarter of the green
    // window, which ends at (400, 300).
    windows.open({ .title = QStringLiteral("Blue"), .pid = 4242, .rgb = 0x0000ff, .x = 200, .y = 150, .width = 400, .height = 300 });
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    SerialQueue queue("Velkor.video");
    auto collector = std::make_shared<FrameCollector>();
    auto stream = system.makeStream(ContentFilter::display(content.displays[0]), screenConfiguration(1920, 1080), {});
    stream->addOutput(collector, StreamOutputType::screen, queue);
    stream->startCapture();
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->lastComplete() != nullptr; }));
    const auto frame = collector->lastComplete();
    expectColour(*frame->pixelBuffer, 100, 100, 0x00ff00);
    expectColour(*frame->pixelBuffer, 500, 400, 0x0000ff);
    // A change inside a window of the display makes the next frame complete.
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->snapshot().back()->status == FrameStatus::idle; }));
    windows.fill(green, 0xffff00);
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->lastComplete() != frame; }));
    stream->stopCapture();
    // Only the damage is converted again; the rest is the picture before.
    const auto& changed = *collector->lastComplete()->pixelBuffer;
    // The visible part of the refilled window is an L around the blue one. (198, 298) and (398,
    // 148) lie two pixels outside the blue edges at x = 200 and y = 150, and (202, 152) two pixels
    // inside. The distance keeps each point's chroma block on one side of the edge.
    expectColour(changed, 100, 100, 0xffff00);
    expectColour(changed, 198, 298, 0xffff00);
    expectColour(changed, 398, 148, 0xffff00);
    expectColour(changed, 202, 152, 0x0000ff);
    expectColour(changed, 500, 400, 0x0000ff);
    const size_t count = collector->snapshot().size();
    // 100 ms is about six frame intervals at 60 a second, and the sync then lets anything already
    // queued arrive before the counts are compared.
    std::this_thread::sleep_for(100ms);
    queue.sync([] {});
    EXPECT_EQ(collector->snapshot().size(), count) << "no frame after the stop";
}

TEST(X11Capture, WithoutDamageEveryFrameIsAWholePictureSoChangesAreSeen)
{
    // Turns the DAMAGE extension off for this server. It is set up before the windows and the
    // capture system, and as the first local it also goes last.
    PrivateXServer server({ QStringLiteral("-extension"), QStringLiteral("DAMAGE") });
    X11TestWindows windows;
    const auto window = windows.open({ .title = QStringLiteral("Changing"), .pid = 4242, .rgb = 0xff0000, .x = 0, .y = 0, .width = 400, .height = 300 });
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    ASSERT_FALSE(content.displays.empty());
    SerialQueue queue("Velkor.video");
    auto collector = std::make_shared<FrameCollector>();
    auto stream = system.makeStream(ContentFilter::display(content.displays[0]), screenConfiguration(1280, 720), {});
    stream->addOutput(collector, StreamOutputType::screen, queue);
    stream->startCapture();
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->lastComplete() != nullptr; }));
    expectColour(*collector->lastComplete()->pixelBuffer, 100, 100, 0xff0000);

    for (const uint32_t rgb : { 0x00ff00u, 0x0000ffu }) {
        windows.fill(window, rgb);
        // Each frame is complete here, so a new sample does not prove that the fill was seen; the
        // pixel itself is polled instead. Y and Cb are enough to tell the colours apart: about 63
        // and 102 for red, 173 and 42 for green, 32 and 240 for blue.
        const bool shown = testing_support::spinUntil([&] {
            const YCbCr got = pixelAt(*collector->lastComplete()->pixelBuffer, 100, 100);
            return std::abs(got.y - bt709(rgb).y) <= 3 && std::abs(got.cb - bt709(rgb).cb) <= 3;
        });
        EXPECT_TRUE(shown) << std::hex << rgb;
    }
    stream->stopCapture();
    // Lets the samples still queued arrive, so that the loop below checks them too.
    queue.sync([] {});
    for (const auto& frame : collector->snapshot())
        EXPECT_NE(frame->status, FrameStatus::idle) << "nothing tells an unchanged frame from a changed one";
}

TEST(X11Capture, AnAreaOffTheScreenOrAVanishedWindowIsAnErrorOfTheStream)
{
    LinuxCaptureSystem system;
    SerialQueue queue("Velkor.video");
    auto collector = std::make_shared<FrameCollector>();
    // The area starts at (1500, 800) and is 800 by 600, so it would reach (2300, 1400) on a 1920
    // by 1080 screen. Making the stream must succeed; the error is expected from startCapture().
    auto offScreen = system.makeStream(ContentFilter::display({ 7, 800, 600, { 1500, 800, 800, 600 } }),
                                       screenConfiguration(800, 600), {});
    offScreen->addOutput(collector, StreamOutputType::screen, queue);
    EXPECT_THROW(offScreen->startCapture(), PlatformError);

    X11TestWindows windows;
    const auto window = windows.open({ .title = QStringLiteral("Short-lived"), .pid = 4242 });
    const auto content = system.shareableContent(true, true);
    // A copy of the entry, taken while the window exists, so the filter names a window that is
    // gone by the time the capture starts.
    ShareableWindow target = *findWindow(content, window);
    windows.close(window);
    auto gone = system.makeStream(ContentFilter::window(target), screenConfiguration(320, 240), {});
    gone->addOutput(collector, StreamOutputType::screen, queue);
    EXPECT_THROW(gone->startCapture(), PlatformError);
}

namespace {
// Counts the stops a stream reports by itself. The count is atomic because the test thread polls
// it while the report may come from another thread.
class StopWatcher final : public CaptureStreamDelegate {
public:
    void streamDidStop(StreamOutputType, const PlatformError&) override { ++stops; }
    std::atomic<int> stops = 0;
};
}

TEST(X11Capture, AWindowClosedDuringCaptureStopsTheStreamByItself)
{
    X11TestWindows windows;
    const auto window = windows.open({ .title = QStringLiteral("Closing"), .pid = 4242 });
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    SerialQueue queue("Velkor.video");
    auto collector = std::make_shared<FrameCollector>();
    auto watcher = std::make_shared<StopWatcher>();
    auto stream = system.makeStream(ContentFilter::window(*findWindow(content, window)), screenConfiguration(320, 240), watcher);
    stream->addOutput(collector, StreamOutputType::screen, queue);
    stream->startCapture();
    ASSERT_TRUE(testing_support::spinUntil([&] { return collector->lastComplete() != nullptr; }));
    windows.close(window);
    // Waits for the report itself, as closing the window and noticing it happen at different
    // times.
    EXPECT_TRUE(testing_support::spinUntil([&] { return watcher->stops == 1; }));
    // Stopping a stream that has already ended by itself must not throw.
    stream->stopCapture();
}

TEST(X11Capture, TheCursorIsDrawnOnlyWhenAskedAndItsMovesMakeFramesComplete)
{
    X11TestWindows windows;
    windows.open({ .title = QStringLiteral("White"), .pid = 4242, .rgb = 0xffffff, .x = 0, .y = 0, .width = 400, .height = 400 });
    windows.movePointer(200, 200);
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    SerialQueue queue("Velkor.video");

    // Captures the display, moves the pointer by 20 pixels and returns the picture from before the
    // move. With the cursor shown, a new complete frame must come within 5 s. Without it none may
    // come, which can only be checked by waiting, so that case is kept to 300 ms.
    auto capture = [&](bool cursor) {
        auto collector = std::make_shared<FrameCollector>();
        auto configuration = screenConfiguration(1920, 1080);
        configuration.showsCursor = cursor;
        auto stream = system.makeStream(ContentFilter::display(content.displays[0]), configuration, {});
        stream->addOutput(collector, StreamOutputType::screen, queue);
        stream->startCapture();
        EXPECT_TRUE(testing_support::spinUntil([&] { return collector->snapshot().size() >= 3; }));
        const auto first = collector->lastComplete();
        windows.movePointer(220, 200);
        EXPECT_EQ(testing_support::spinUntil([&] { return collector->lastComplete() != first; }, cursor ? 5000ms : 300ms), cursor);
        stream->stopCapture();
        return first;
    };
    // Pixels around the pointer that are not the window's white.
    auto marked = [](const PixelBuffer& frame) {
        int count = 0;
        for (int y = 180; y < 220; ++y)
            for (int x = 180; x < 220; ++x)
                count += std::abs(pixelAt(frame, x, y).y - bt709(0xffffff).y) > 20;
        return count;
    };
    const auto plain = capture(false);
    // The first run left the pointer at (220, 200); it goes back so that the second picture has it
    // in the middle of the square.
    windows.movePointer(200, 200);
    const auto withCursor = capture(true);
    ASSERT_TRUE(plain && withCursor);
    EXPECT_EQ(marked(*plain->pixelBuffer), 0);
    EXPECT_GT(marked(*withCursor->pixelBuffer), 10);
}

TEST(X11Capture, ChangesWhileEveryBufferIsHeldAreCountedAsSkippedAndTakenOnceOneIsFree)
{
    X11TestWindows windows;
    const auto window = windows.open({ .title = QStringLiteral("Busy"), .pid = 4242, .rgb = 0xff0000, .width = 320, .height = 240 });
    LinuxCaptureSystem system;
    const auto content = system.shareableContent(true, true);
    const ShareableWindow* target = findWindow(content, window);
    ASSERT_NE(target, nullptr);

    SerialQueue queue("Velkor.video");
    // The collector keeps every picture, as an encoder that never finishes would.
    auto collector = std::make_shared<FrameCollector>();
    auto configuration = screenConfiguration(320, 240);
    // Two buffers: the red and the green picture take both, and the collector gives neither back.
    configuration.queueDepth = 2;
    auto stream = system.makeStream(ContentFilter::window(*target), configuration, {});
    stream->addOutput(collector, StreamOutputType::screen, queue);
    stream->startCapture();
    // The red picture must be converted before the next fill, or both colours could end up in one
    // picture and only one buffer would be used.
    ASSERT_TRUE(testing_support::spinUntil([&] { return stream->screenCaptureCounts().converted >= 1; }));
    windows.fill(window, 0x00ff00);
    ASSERT_TRUE(testing_support::spinUntil([&] { return stream->screenCaptureCounts().converted == 2; }));
    windows.fill(window, 0x0000ff);
    // There is one fill but at least three skips are expected: a waiting change is counted again
    // at each try, so the number is one of tries, not of lost changes.
    ASSERT_TRUE(testing_support::spinUntil([&] { return stream->screenCaptureCounts().skippedForNoBuffer >= 3; }));
    EXPECT_EQ(stream->screenCaptureCounts().converted, 2);

    // The change waits for a free buffer rather than being lost.
    queue.sync([] {});
    collector->clear();
    // No window is filled after the clear, so the third conversion can only come from the blue
    // fill that was waiting.
    ASSERT_TRUE(testing_support::spinUntil([&] { return stream->screenCaptureCounts().converted == 3; }));
    expectColour(*collector->lastComplete()->pixelBuffer, 160, 120, 0x0000ff);
    stream->stopCapture();
    const ScreenCaptureCounts stopped = stream->screenCaptureCounts();
    EXPECT_EQ(stopped.converted, 3) << "the counts outlive the stop";
    EXPECT_GE(stopped.skippedForNoBuffer, 3);
}
