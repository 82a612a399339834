/*
 * Captures a display area or a single window from the X server and hands out samples at the
 * configured pace. start() checks the source on the caller's thread, sets up damage tracking and
 * an image buffer, takes a trial picture and only then launches the thread. That thread loops in
 * run(), where captureFrame() reads events, follows the window and the cursor, and either delivers
 * an idle sample or repairs the damage, grabs, draws the cursor and converts. Capture failures are
 * PlatformErrors, thrown by start() but passed to m_stopped once the thread runs.
 */
#include "platform/x11/X11ScreenCapture.h"

#include "platform/x11/CaptureTicks.h"

#include "platform/x11/X11Connection.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {
PlatformError captureError(const QString& text, int code = CaptureStreamErrors::failed)
{
    return PlatformError(X11Connection::errorDomain, code, text);
}

// Waits for the server's answer, so it costs a round trip and needs a cookie from a _checked
// request; for other requests the error goes to the event queue instead. The code is copied out
// before the error is freed.
void checked(xcb_connection_t* connection, xcb_void_cookie_t cookie, const QString& text)
{
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        const int code = error->error_code;
        free(error);
        throw captureError(QStringLiteral("%1 (X error %2)").arg(text).arg(code), code);
    }
}

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == id)
                return visuals.data;
    return nullptr;
}

// The picture's layout from the visual's masks and the depth's pixel size.
std::optional<ScreenConverter::Layout> layoutOf(int bitsPerPixel, const xcb_visualtype_t& visual)
{
    using Layout = ScreenConverter::Layout;
    // The masks apply to the pixel as a number, while the layout names give the byte order in
    // memory on a little-endian machine: with red at 0xff0000 and blue at 0xff the lowest byte is
    // blue, hence bgrx.
    const uint32_t r = visual.red_mask, g = visual.green_mask, b = visual.blue_mask;
    if (bitsPerPixel == 32) {
        if (r == 0xff0000 && g == 0xff00 && b == 0xff)
            return Layout::bgrx;
        if (r == 0xff && g == 0xff00 && b == 0xff0000)
            return Layout::rgbx;
        if (r == 0xff00 && g == 0xff0000 && b == 0xff000000)
            return Layout::xrgb;
        if (r == 0xff000000 && g == 0xff0000 && b == 0xff00)
            return Layout::xbgr;
    } else if (bitsPerPixel == 24) {
        if (r == 0xff0000 && g == 0xff00 && b == 0xff)
            return Layout::bgr24;
        if (r == 0xff && g == 0xff00 && b == 0xff0000)
            return Layout::rgb24;
    } else if (bitsPerPixel == 16) {
        if (r == 0xf800 && g == 0x7e0 && b == 0x1f)
            return Layout::rgb565;
        if (r == 0x7c00 && g == 0x3e0 && b == 0x1f)
            return Layout::rgb555;
    }
    return std::nullopt;
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}
}

// m_converter and m_pool are built from the members, as the parameters have been moved from by
// then; this relies on m_filter and m_configuration being declared before them. The X server is
// not contacted until start().
X11ScreenCapture::X11ScreenCapture(ContentFilter filter, StreamConfiguration configuration, Deliver deliver,
                                   Stopped stoppedByItself)
    : m_filter(std::move(filter))
    , m_configuration(std::move(configuration))
    , m_deliver(std::move(deliver))
    , m_stopped(std::move(stoppedByItself))
    , m_converter({ m_filter.kind() == ContentFilter::Kind::window, m_configuration.scalesToFit,
                    m_configuration.preservesAspectRatio })
    , m_pool(m_configuration.width, m_configuration.height, m_configuration.queueDepth)
{
}

X11ScreenCapture::~X11ScreenCapture()
{
    // The capture thread uses everything released below, so it has to be joined first.
    stop();
    if (!m_x)
        return;
    releaseImage();
    xcb_connection_t* c = m_x->get();
    if (m_damage)
        xcb_damage_destroy(c, m_damage);
    if (m_repaired)
        xcb_xfixes_destroy_region(c, m_repaired);
    // Zero for a display, whose drawable is the root window and must not be freed.
    if (m_window) {
        if (m_source.drawable)
            xcb_free_pixmap(c, m_source.drawable);
        xcb_composite_unredirect_window(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    xcb_flush(c);
}

void X11ScreenCapture::start()
{
    m_x = std::make_unique<X11Connection>();
    xcb_connection_t* c = m_x->get();
    const xcb_screen_t* screen = m_x->screen();
    xcb_visualid_t visualID = screen->root_visual;
    uint8_t depth = screen->root_depth;

    if (m_filter.kind() == ContentFilter::Kind::display) {
        const ContentRect frame = m_filter.contentRect();
        m_source = { m_x->root(), int(std::lround(frame.x)), int(std::lround(frame.y)), int(std::lround(frame.width)),
                     int(std::lround(frame.height)) };
        // An area touching the root's edge passes: x 1920 with width 1920 fits a root 3840 pixels
        // wide, width 1921 does not.
        if (m_source.width <= 0 || m_source.height <= 0 || m_source.x < 0 || m_source.y < 0
            || m_source.x + m_source.width > screen->width_in_pixels
            || m_source.y + m_source.height > screen->height_in_pixels)
            throw captureError(QStringLiteral("The display area lies outside the screen"));
    } else {
        if (!hasExtension(c, &xcb_composite_id))
            throw captureError(QStringLiteral("The X server cannot capture single windows (no Composite)"));
        auto version = x11Reply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        m_window = m_filter.capturedWindow()->windowID;
        auto attributes = x11Reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr));
        auto geometry = x11Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr));
        if (!version || !attributes || !geometry) {
            m_window = 0;
            throw captureError(QStringLiteral("The window is gone"));
        }
        visualID = attributes->visual;
        depth = geometry->depth;
        // Redirection gives the window an off-screen pixmap of its own, so parts covered by other
        // windows can be read too. followWindow() can name that pixmap only after this.
        checked(c, xcb_composite_redirect_window_checked(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
                QStringLiteral("Could not redirect the window"));
        // The zero width tells followWindow() that this is its first call, so it leaves the image
        // alone: the pixel size and row padding that allocateImage() needs are found only further
        // down.
        m_source = { 0, 0, 0, 0, 0 };
        followWindow();
    }

    const xcb_visualtype_t* visual = findVisual(screen, visualID);
    int bitsPerPixel = 0;
    // Pixel size is not the same as depth: depth 24 commonly comes as 32 bits per pixel. When no
    // format matches, bitsPerPixel stays 0, layoutOf() yields nothing and the start fails.
    for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            bitsPerPixel = formats.data->bits_per_pixel;
            m_scanlinePad = formats.data->scanline_pad;
        }
    }
    const auto layout = visual ? layoutOf(bitsPerPixel, *visual) : std::nullopt;
    if (!layout)
        throw captureError(QStringLiteral("The screen's pixel format (%1 bits per pixel) is not supported").arg(bitsPerPixel));
    m_layout = *layout;
    m_bytesPerPixel = bitsPerPixel / 8;

    if (hasExtension(c, &xcb_damage_id)) {
        auto version = x11Reply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (version) {
            m_damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
            m_damage = xcb_generate_id(c);
            // At this level the server sends an event when damage first appears and then none
            // until the damage is subtracted. The event therefore says only that something
            // changed; repairDamage() finds out where.
            xcb_damage_create(c, m_damage, m_window ? m_window : m_x->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        }
    }
    bool xfixes = false;
    if (hasExtension(c, &xcb_xfixes_id)) {
        auto version = x11Reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        xfixes = version != nullptr;
    }
    // This flag stands for drawing the cursor only; the region below is made for damage even when
    // the cursor is switched off.
    m_hasXFixes = m_configuration.showsCursor && xfixes;
    if (m_damage && xfixes) {
        m_repaired = xcb_generate_id(c);
        xcb_xfixes_create_region(c, m_repaired, 0, nullptr);
    }
    allocateImage(m_source.width, m_source.height);
    grab(); // an area that cannot be read fails the start, not the first frame

    m_thread = std::thread([this] { run(); });
}

void X11ScreenCapture::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the capture thread cannot miss it between testing the flag and
        // going to sleep. It is never cleared, so one object captures once.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

ScreenCaptureCounts X11ScreenCapture::counts() const
{
    return { m_converted.load(), m_skippedForNoBuffer.load() };
}

void X11ScreenCapture::run()
{
    using Clock = std::chrono::steady_clock;
    const MediaTime interval = m_configuration.minimumFrameInterval;
    // The time of one frame in nanoseconds: value 1 with timescale 30 gives 33,333,333. A value or
    // timescale of zero or less falls back to about 60 frames a second.
    const auto period = std::chrono::nanoseconds(
        interval.timescale > 0 && interval.value > 0 ? interval.value * 1'000'000'000 / interval.timescale : 16'666'667);
    CaptureTicks ticks(period, Clock::now());
    bool dirty = true; // the first frame is always complete
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, ticks.next(), [this] { return m_stopping; }))
                return;
        }
        // Idle and skipped ticks leave the count alone, so a difference after captureFrame() tells
        // ticks that a picture was made.
        const int64_t converted = m_converted;
        if (!captureFrame(dirty))
            return;
        ticks.looked(Clock::now(), m_converted != converted);
    }
}

// dirty outlives the call: damage or the cursor sets it and only a finished conversion clears it,
// so a change met while no buffer is free is carried over to the next tick.
bool X11ScreenCapture::captureFrame(bool& dirty)
{
    try {
        takeEvents(dirty);
        // A server without damage reports no change: every tick may be one.
        if (!m_damage)
            dirty = true;
        if (m_window)
            followWindow();
        if (m_hasXFixes && cursorChanged())
            dirty = true;
        const MediaTime now = HostClock().now();
        auto sample = std::make_shared<ScreenSample>();
        sample->presentationTime = now;
        if (!dirty) {
            sample->status = FrameStatus::idle;
            m_deliver(std::move(sample));
            return true;
        }
        // Taken before the damage is repaired: returning without a buffer then leaves the server's
        // record of changes whole for the next try.
        auto buffer = m_pool.take();
        if (!buffer) {
            // Every frame is still held; the change is tried again next time.
            ++m_skippedForNoBuffer;
            return true;
        }
        // Repaired before the grab: a change during the grab is reported again, never lost.
        bool changesKnown = repairDamage();
        // The const is dropped because the cursor is drawn straight into the grabbed image. Both
        // places grab() can return are writable memory held by this object.
        uint8_t* pixels = const_cast<uint8_t*>(grab());
        xcb_flush(m_x->get());
        // The cursor's old place shows the screen again, its new one the cursor.
        m_changed.push_back(m_cursorArea);
        m_cursorArea = {};
        // With other pixel sizes the cursor is left out and its area stays empty.
        if (m_hasXFixes && m_bytesPerPixel == 4)
            m_cursorArea = m_cursor.blend(pixels, m_stride, m_source.width, m_source.height, m_cursorX - m_source.x,
                                          m_cursorY - m_source.y);
        m_changed.push_back(m_cursorArea);
        // The two cursor areas count too: 62 damage rectangles make 64 and are still passed on as
        // areas, while 63 make 65 and the whole picture is converted.
        changesKnown = changesKnown && m_changed.size() <= maximumChangedAreas;
        m_converter.convert(pixels, m_stride, m_source.width, m_source.height, m_layout, changesKnown ? &m_changed : nullptr,
                            *buffer);
        dirty = false;
        sample->status = FrameStatus::complete;
        sample->pixelBuffer = std::move(buffer);
        ++m_converted;
        m_deliver(std::move(sample));
        return true;
    } catch (const PlatformError& error) {
        m_stopped(error);
        return false;
    }
}

bool X11ScreenCapture::repairDamage()
{
    m_changed.clear();
    if (!m_damage)
        return false;
    xcb_connection_t* c = m_x->get();
    // Moves the damage gathered so far into m_repaired and empties the record, which lets the
    // server report the next change. It is needed even without a region to receive it, or no
    // further event would come.
    xcb_damage_subtract(c, m_damage, XCB_NONE, m_repaired ? m_repaired : XCB_NONE);
    if (!m_repaired)
        return false;
    auto region = x11Reply(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_repaired), nullptr));
    if (!region)
        return false;
    const xcb_rectangle_t* rectangles = xcb_xfixes_fetch_region_rectangles(region.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
    if (count > maximumChangedAreas)
        return false;
    // The damage of a display is on the root window, the capture's source a rectangle of it.
    const int dx = m_window ? 0 : m_source.x;
    // With a display that starts at x 1920, damage at x 2000 becomes 80. Window damage already
    // counts from the window's own corner.
    const int dy = m_window ? 0 : m_source.y;
    for (int i = 0; i < count; ++i)
        m_changed.push_back({ rectangles[i].x - dx, rectangles[i].y - dy, rectangles[i].width, rectangles[i].height });
    return true;
}

void X11ScreenCapture::takeEvents(bool& dirty)
{
    xcb_connection_t* c = m_x->get();
    // Polling returns null for a broken connection just as for an empty queue, so the error has to
    // be asked for separately.
    if (xcb_connection_has_error(c))
        throw captureError(QStringLiteral("The connection to the X display was lost"));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The top bit marks events sent by other clients and is masked off. The server assigns
        // extension event numbers at run time, hence the base kept by start().
        if (m_damage && (event->response_type & 0x7f) == m_damageEvent + XCB_DAMAGE_NOTIFY)
            dirty = true;
        free(event);
    }
}

bool X11ScreenCapture::cursorChanged()
{
    xcb_connection_t* c = m_x->get();
    auto image = x11Reply(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!image)
        return false;
    // The shape is copied only when it is a new one; a move changes only the place.
    const bool newShape = image->cursor_serial != m_cursorSerial || !m_cursor.hasShape();
    const bool changed = newShape || image->x != m_cursorX || image->y != m_cursorY;
    m_cursorX = image->x;
    m_cursorY = image->y;
    if (newShape) {
        m_cursorSerial = image->cursor_serial;
        m_cursor.setShape(image->width, image->height, image->xhot, image->yhot,
                          xcb_xfixes_get_cursor_image_cursor_image(image.get()));
    }
    return changed;
}

void X11ScreenCapture::followWindow()
{
    xcb_connection_t* c = m_x->get();
    auto geometry = x11Reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr));
    if (!geometry)
        throw captureError(QStringLiteral("The window is gone"));
    auto origin = x11Reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_x->root(), 0, 0), nullptr));
    // For a window the position serves only to place the cursor; grabs and damage count from the
    // window's own corner.
    m_source.x = origin ? origin->dst_x : 0;
    m_source.y = origin ? origin->dst_y : 0;
    if (m_source.drawable && geometry->width == m_source.width && geometry->height == m_source.height)
        return;
    // A named pixmap keeps its old size after the window is resized, so it is given up and the new
    // one named.
    if (m_source.drawable)
        xcb_free_pixmap(c, m_source.drawable);
    m_source.drawable = xcb_generate_id(c);
    checked(c, xcb_composite_name_window_pixmap_checked(c, m_window, m_source.drawable),
            QStringLiteral("Could not read the window's contents"));
    // Tested before the new size is stored. It is false for the call from start(), which allocates
    // the image itself.
    const bool resized = m_source.width != 0;
    m_converter.forgetPicture(); // a new pixmap: its damage so far is not known
    m_source.width = geometry->width;
    m_source.height = geometry->height;
    if (resized)
        allocateImage(m_source.width, m_source.height);
}

void X11ScreenCapture::allocateImage(int width, int height)
{
    releaseImage();
    const int padBytes = m_scanlinePad / 8;
    // Rounded up to the server's row padding: width 1366 at 3 bytes is 4098 bytes, which becomes
    // 4100 with 32-bit padding.
    m_stride = (width * m_bytesPerPixel + padBytes - 1) / padBytes * padBytes;
    m_shmSize = size_t(m_stride) * size_t(height);
    xcb_connection_t* c = m_x->get();
    // The early returns from here on leave m_shm null, which makes grab() fetch the image over the
    // connection instead. m_shmSize is set already because that path needs it too.
    if (!hasExtension(c, &xcb_shm_id))
        return;
    m_shmID = shmget(IPC_PRIVATE, m_shmSize, IPC_CREAT | 0600);
    if (m_shmID < 0)
        return;
    void* address = shmat(m_shmID, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmID, IPC_RMID, nullptr);
        m_shmID = -1;
        return;
    }
    m_shm = static_cast<uint8_t*>(address);
    m_segment = xcb_generate_id(c);
    // The check waits for the server to attach, so both sides hold the segment before it is marked
    // for removal.
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, m_segment, uint32_t(m_shmID), 0))) {
        free(error);
        m_segment = 0;
    }
    // Marked for removal now, so the segment goes away with the last user even after a crash.
    shmctl(m_shmID, IPC_RMID, nullptr);
    if (!m_segment) {
        shmdt(m_shm);
        m_shm = nullptr;
        m_shmID = -1;
    }
}

void X11ScreenCapture::releaseImage()
{
    if (m_segment) {
        xcb_shm_detach(m_x->get(), m_segment);
        xcb_flush(m_x->get());
        m_segment = 0;
    }
    if (m_shm) {
        shmdt(m_shm);
        m_shm = nullptr;
    }
    m_shmID = -1;
}

const uint8_t* X11ScreenCapture::grab()
{
    xcb_connection_t* c = m_x->get();
    const auto x = int16_t(m_window ? 0 : m_source.x);
    const auto y = int16_t(m_window ? 0 : m_source.y);
    const auto w = uint16_t(m_source.width);
    const auto h = uint16_t(m_source.height);
    xcb_generic_error_t* error = nullptr;
    if (m_shm) {
        auto image = x11Reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, m_source.drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0), &error));
        if (image)
            return m_shm;
    } else {
        auto image = x11Reply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_source.drawable, x, y, w, h, ~0u), &error));
        // A shorter answer would be read past its end, so it counts as a failure.
        if (image && size_t(xcb_get_image_data_length(image.get())) >= m_shmSize) {
            m_fallbackImage.assign(xcb_get_image_data(image.get()), xcb_get_image_data(image.get()) + m_shmSize);
            return m_fallbackImage.data();
        }
    }
    // There is no X error when the image was too short, for example; the general code is used
    // then, and free() accepts null.
    const int code = error ? error->error_code : CaptureStreamErrors::failed;
    free(error);
    // Typically the area left the screen after a change of resolution.
    throw captureError(QStringLiteral("Could not capture the screen area (X error %1)").arg(code), code);
}
