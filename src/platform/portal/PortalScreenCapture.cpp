/*
 * Turns the PipeWire buffers of a screen-cast session into converted samples for the deliver
 * callback. start() opens the remote and wires the stream's frames to take(), which keeps the last
 * picture and the last pointer so that an update of one can be rendered with the other. Stream
 * errors and the session's closing both arrive at m_stopped. shownSize() runs a short-lived stream
 * of its own and touches none of that state.
 */
#include "platform/portal/PortalScreenCapture.h"

#include "platform/pipewire/PipeWireScreenStream.h"
#include "platform/portal/ScreenCastPortal.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {
PlatformError sharingStopped()
{
    return PlatformError(ScreenCastPortal::errorDomain, CaptureStreamErrors::failed,
                         QStringLiteral("the desktop stopped the sharing"));
}
}

// The converter and the pool read the members, because the parameters are already moved from by
// then; this needs m_session and m_configuration to stay declared before them.
PortalScreenCapture::PortalScreenCapture(std::shared_ptr<ScreenCastSession> session, StreamConfiguration configuration,
                                         Deliver deliver, Stopped stoppedByItself)
    : m_session(std::move(session))
    , m_configuration(std::move(configuration))
    , m_deliver(std::move(deliver))
    , m_stopped(std::move(stoppedByItself))
    , m_converter({ m_session->stream().kind == ScreenCastStream::Kind::window, m_configuration.scalesToFit,
                    m_configuration.preservesAspectRatio })
    , m_pool(m_configuration.width, m_configuration.height, m_configuration.queueDepth)
{
}

PortalScreenCapture::~PortalScreenCapture()
{
    stop();
}

void PortalScreenCapture::start()
{
    const int remote = m_session->openPipeWireRemote();
    try {
        m_stream = std::make_unique<PipeWireScreenStream>(
            remote, m_session->stream().nodeID, [this](const PipeWireFrame& frame) { take(frame); },
            [this](const PlatformError& error) {
                // Only the node's removal is told as the desktop ending the sharing; a lost
                // connection or a failed stream keeps its own error.
                m_stopped(error.domain() == PipeWireStreamErrors::domain && error.code() == PipeWireStreamErrors::sourceGone
                              ? sharingStopped()
                              : error);
            });
        m_session->setClosedHandler([this] { m_stopped(sharingStopped()); });
        m_stream->start();
        // The stream holds a copy of its own once it started.
        close(remote);
    } catch (...) {
        close(remote);
        // The handler captures this, so it is taken back before the error leaves start().
        m_session->setClosedHandler({});
        m_stream.reset();
        throw;
    }
}

void PortalScreenCapture::stop()
{
    // Both sources of callbacks into this object are cut here, which is why the destructor calls
    // it too. m_stream is null when start() never ran or threw.
    m_session->setClosedHandler({});
    if (m_stream)
        m_stream->stop();
}

std::optional<std::pair<int, int>> PortalScreenCapture::shownSize(ScreenCastSession& session, std::chrono::milliseconds wait)
{
    std::mutex mutex;
    std::condition_variable came;
    std::optional<std::pair<int, int>> size;
    const int remote = session.openPipeWireRemote();
    try {
        PipeWireScreenStream stream(
            remote, session.stream().nodeID,
            [&](const PipeWireFrame& frame) {
                // An update of the pointer alone says nothing about the picture's size, so the
                // wait goes on.
                if (!frame.pixels)
                    return;
                std::lock_guard lock(mutex);
                if (size)
                    return;
                const PipeWireRect shown = frame.shownArea();
                size = std::pair { shown.width, shown.height };
                came.notify_all();
            },
            [](const PlatformError&) {});
        stream.start();
        close(remote);
        {
            std::unique_lock lock(mutex);
            // The predicate also covers a picture that came before the wait began; on a timeout
            // size simply stays empty.
            came.wait_for(lock, wait, [&] { return size.has_value(); });
        }
        // The frame callback refers to the locals above, so it must have ended before they are
        // read for the last time and destroyed.
        stream.stop();
    } catch (...) {
        close(remote);
        throw;
    }
    std::lock_guard lock(mutex);
    return size;
}

ScreenCaptureCounts PortalScreenCapture::counts() const
{
    return { m_converted.load(), m_skippedForNoBuffer.load() };
}

void PortalScreenCapture::take(const PipeWireFrame& frame)
{
    if (frame.pixels) {
        // A window is a part of a monitor-sized buffer.
        const PipeWireRect visible = frame.shownArea();
        if (visible.width < 2 || visible.height < 2)
            return;
        m_width = visible.width;
        m_height = visible.height;
        m_originX = visible.x;
        m_originY = visible.y;
        m_picture.resize(size_t(m_width) * size_t(m_height) * 4);
        // Rows are packed and the stride's padding dropped. For an 800 × 600 part at (100, 50)
        // with a stride of 7680, the first row is read from byte 50 * 7680 + 100 * 4 = 384400, and
        // each row of 3200 bytes follows directly on the one before.
        for (int row = 0; row < m_height; ++row)
            std::memcpy(m_picture.data() + size_t(row) * size_t(m_width) * 4,
                        frame.pixels + size_t(visible.y + row) * size_t(frame.stride) + size_t(visible.x) * 4,
                        size_t(m_width) * 4);
    } else if (!frame.cursor || m_picture.empty()) {
        return;
    }
    // Without pixels only the pointer moved: the last picture again, with the pointer's new place.
    if (frame.cursor) {
        m_pointerShown = frame.cursor->shown;
        if (m_pointerShown) {
            // From the stream's pixels to the kept picture's: a pointer at x 130 over a part that
            // begins at 100 is drawn at 30. The origin must already be this frame's, so the
            // picture is handled first.
            m_pointerX = frame.cursor->x - m_originX;
            m_pointerY = frame.cursor->y - m_originY;
        }
    }
    if (frame.cursor && frame.cursor->bitmap) {
        const auto& bitmap = *frame.cursor->bitmap;
        std::vector<uint32_t> argb(size_t(bitmap.width) * size_t(bitmap.height));
        // The copy is bounded by both sizes; where the bitmap holds fewer bytes than its
        // dimensions ask for, the remaining pixels stay zero.
        std::memcpy(argb.data(), bitmap.pixels.data(), std::min(bitmap.pixels.size(), argb.size() * 4));
        m_cursor.setShape(bitmap.width, bitmap.height, frame.cursor->hotspotX, frame.cursor->hotspotY, argb.data());
    }

    // The picture and the pointer are already stored at this point, so what a skipped frame
    // changed still shows in the next one that gets a buffer.
    auto buffer = m_pool.take();
    if (!buffer) {
        // Every frame is still held: this change is left out.
        ++m_skippedForNoBuffer;
        return;
    }
    const uint8_t* pixels = m_picture.data();
    if (m_configuration.showsCursor && m_pointerShown && m_cursor.hasShape()) {
        // The pointer is drawn on a copy: m_picture has to stay without it, or the next
        // pointer-only update would show it at the old place as well.
        m_drawn = m_picture;
        m_cursor.blend(m_drawn.data(), m_width * 4, m_width, m_height, m_pointerX, m_pointerY);
        pixels = m_drawn.data();
    }
    try {
        m_converter.convert(pixels, m_width * 4, m_width, m_height, ScreenConverter::Layout::bgrx, nullptr, *buffer);
    } catch (const PlatformError& error) {
        m_stopped(error);
        return;
    }
    auto sample = std::make_shared<ScreenSample>();
    sample->status = FrameStatus::complete;
    sample->pixelBuffer = std::move(buffer);
    sample->presentationTime = MediaTime { frame.ptsNanoseconds, HostClock::timescale };
    ++m_converted;
    m_deliver(std::move(sample));
}
