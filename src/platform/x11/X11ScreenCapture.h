#pragma once

#include "platform/CaptureStream.h"
#include "platform/screen/ScreenBufferPool.h"
#include "platform/screen/ScreenConverter.h"
#include "platform/screen/ScreenCursor.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class X11Connection;

// Captures a display's rectangle of the root window, or one window's own
// contents through Composite, on a thread of its own paced to the configured
// interval, over its own X connection. A frame with no damage and no cursor
// change since the last one is delivered as idle, without a picture; on a
// server without the DAMAGE extension every frame is a whole picture.
class X11ScreenCapture {
public:
    using Deliver = std::function<void(ScreenSamplePtr)>;
    using Stopped = std::function<void(const PlatformError&)>;

    X11ScreenCapture(ContentFilter filter, StreamConfiguration configuration, Deliver deliver, Stopped stoppedByItself);
    ~X11ScreenCapture();

    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    // Throws PlatformError (no display, missing extension, an area off the screen,
    // a window that is gone, an unsupported pixel format).
    void start();
    // No frame is delivered once it returns.
    void stop();
    // Any thread.
    ScreenCaptureCounts counts() const;

private:
    // More changed rectangles than this are converted as a whole picture.
    static constexpr int maximumChangedAreas = 64;

    struct Source {
        uint32_t drawable = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    void run();
    // False when capturing failed; the error is reported then.
    bool captureFrame(bool& dirty);
    void takeEvents(bool& dirty);
    // Takes the damage so far into m_changed; false when what changed is not known.
    bool repairDamage();
    bool cursorChanged();
    // The window's current size; renames its pixmap when the size changed.
    void followWindow();
    void allocateImage(int width, int height);
    void releaseImage();
    // Throws PlatformError.
    const uint8_t* grab();

    // Which thread owns what: the four below are fixed at construction. The
    // rest up to the stop request is set up by start() on the caller's thread
    // before the capture thread exists, then belongs to the capture thread alone
    // until stop() has joined it; the destructor releases it after that.
    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    Deliver m_deliver;
    Stopped m_stopped;

    // The connection and what start() learnt of the source; the capture thread
    // updates m_source as a captured window changes size.
    std::unique_ptr<X11Connection> m_x;
    Source m_source;
    uint32_t m_window = 0;
    ScreenConverter::Layout m_layout = ScreenConverter::Layout::bgrx;
    int m_bytesPerPixel = 4;
    int m_scanlinePad = 32;
    uint8_t m_damageEvent = 0;
    uint32_t m_damage = 0;
    uint32_t m_repaired = 0; // XFixes region: the damage repaired for the picture being made
    bool m_hasXFixes = false;

    // The shared-memory image (allocated by start(), re-allocated by the capture
    // thread when the window's size changes), then the conversion state, the
    // frame pool (grown while every buffer is held) and the cursor: the capture thread's.
    uint32_t m_segment = 0;
    int m_shmID = -1;
    uint8_t* m_shm = nullptr;
    size_t m_shmSize = 0;
    std::vector<uint8_t> m_fallbackImage;
    int m_stride = 0;

    ScreenConverter m_converter;
    ScreenBufferPool m_pool;
    std::vector<ScreenArea> m_changed;
    ScreenArea m_cursorArea; // where the cursor was drawn into the last picture
    int16_t m_cursorX = 0;
    int16_t m_cursorY = 0;
    uint32_t m_cursorSerial = 0;
    ScreenCursor m_cursor;

    // The stop request, under m_mutex: set by stop(), awaited by the capture
    // thread between frames. m_thread is the caller's: started by start(),
    // joined by stop().
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;

    // Written by the capture thread, read from anywhere.
    std::atomic<int64_t> m_converted = 0;
    std::atomic<int64_t> m_skippedForNoBuffer = 0;
};
