#pragma once

#include "platform/CaptureStream.h"
#include "platform/screen/ScreenBufferPool.h"
#include "platform/screen/ScreenConverter.h"
#include "platform/screen/ScreenCursor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PipeWireScreenStream;
struct PipeWireFrame;
class ScreenCastSession;

// The screen part of a capture on a session the desktop granted through its
// portal: the session's PipeWire stream, each buffer converted once on the
// stream's thread (a window's crop of it, the pointer drawn in where the desktop
// sends it apart). Frames come only when the screen changed. The session's end
// by the desktop stops it by itself.
class PortalScreenCapture {
public:
    using Deliver = std::function<void(ScreenSamplePtr)>;
    using Stopped = std::function<void(const PlatformError&)>;

    PortalScreenCapture(std::shared_ptr<ScreenCastSession> session, StreamConfiguration configuration, Deliver deliver,
                        Stopped stoppedByItself);
    ~PortalScreenCapture();

    PortalScreenCapture(const PortalScreenCapture&) = delete;
    PortalScreenCapture& operator=(const PortalScreenCapture&) = delete;

    // Throws PlatformError.
    void start();
    // No frame is delivered once it returns.
    void stop();
    // Any thread.
    ScreenCaptureCounts counts() const;

    // The size of the part of the session's stream that is shown, from its
    // first picture: a window's stream is monitor-sized and only its buffers
    // say where the window is. None when no picture came within the wait.
    // Throws PlatformError.
    static std::optional<std::pair<int, int>> shownSize(ScreenCastSession& session, std::chrono::milliseconds wait);

private:
    void take(const PipeWireFrame& frame);

    // Fixed at construction.
    std::shared_ptr<ScreenCastSession> m_session;
    StreamConfiguration m_configuration;
    Deliver m_deliver;
    Stopped m_stopped;

    // The stream's thread's alone while it runs: the last picture as it came
    // (its visible part, without the pointer), the one the pointer is drawn on,
    // and the conversion.
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_drawn;
    int m_width = 0;
    int m_height = 0;
    // Where the visible part lies in the stream's buffers, which the pointer's place is given in.
    int m_originX = 0;
    int m_originY = 0;
    // Whether the pointer is over what is shared.
    bool m_pointerShown = true;
    int m_pointerX = 0;
    int m_pointerY = 0;
    ScreenCursor m_cursor;
    ScreenConverter m_converter;
    ScreenBufferPool m_pool;

    std::unique_ptr<PipeWireScreenStream> m_stream;

    // Written on the stream's thread, read from anywhere.
    std::atomic<int64_t> m_converted = 0;
    std::atomic<int64_t> m_skippedForNoBuffer = 0;
};
