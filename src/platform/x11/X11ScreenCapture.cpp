#include "platform/x11/X11ScreenCapture.h"

#include "platform/x11/X11Connection.h"
#include "platform/yuv/BT709Conversion.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
PlatformError captureError(const QString& text, int code = CaptureStreamErrors::failed)
{
    return PlatformError(X11Connection::errorDomain, code, text);
}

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
AVPixelFormat formatOf(int bitsPerPixel, const xcb_visualtype_t& visual)
{
    const uint32_t r = visual.red_mask, g = visual.green_mask, b = visual.blue_mask;
    if (bitsPerPixel == 32) {
        if (r == 0xff0000 && g == 0xff00 && b == 0xff)
            return AV_PIX_FMT_BGR0;
        if (r == 0xff && g == 0xff00 && b == 0xff0000)
            return AV_PIX_FMT_RGB0;
        if (r == 0xff00 && g == 0xff0000 && b == 0xff000000)
            return AV_PIX_FMT_0RGB;
        if (r == 0xff000000 && g == 0xff0000 && b == 0xff00)
            return AV_PIX_FMT_0BGR;
    } else if (bitsPerPixel == 24) {
        if (r == 0xff0000 && g == 0xff00 && b == 0xff)
            return AV_PIX_FMT_BGR24;
        if (r == 0xff && g == 0xff00 && b == 0xff0000)
            return AV_PIX_FMT_RGB24;
    } else if (bitsPerPixel == 16) {
        if (r == 0xf800 && g == 0x7e0 && b == 0x1f)
            return AV_PIX_FMT_RGB565LE;
        if (r == 0x7c00 && g == 0x3e0 && b == 0x1f)
            return AV_PIX_FMT_RGB555LE;
    }
    return AV_PIX_FMT_NONE;
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}
}

X11ScreenCapture::X11ScreenCapture(ContentFilter filter, StreamConfiguration configuration, Deliver deliver,
                                   Stopped stoppedByItself)
    : m_filter(std::move(filter))
    , m_configuration(std::move(configuration))
    , m_deliver(std::move(deliver))
    , m_stopped(std::move(stoppedByItself))
{
}

X11ScreenCapture::~X11ScreenCapture()
{
    stop();
    if (!m_x)
        return;
    releaseImage();
    xcb_connection_t* c = m_x->get();
    if (m_damage)
        xcb_damage_destroy(c, m_damage);
    if (m_repaired)
        xcb_xfixes_destroy_region(c, m_repaired);
    if (m_window) {
        if (m_source.drawable)
            xcb_free_pixmap(c, m_source.drawable);
        xcb_composite_unredirect_window(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    xcb_flush(c);
    sws_freeContext(m_scaler);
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
        checked(c, xcb_composite_redirect_window_checked(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
                QStringLiteral("Could not redirect the window"));
        m_source = { 0, 0, 0, 0, 0 };
        followWindow();
    }

    const xcb_visualtype_t* visual = findVisual(screen, visualID);
    int bitsPerPixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            bitsPerPixel = formats.data->bits_per_pixel;
            m_scanlinePad = formats.data->scanline_pad;
        }
    }
    m_pixelFormat = visual ? formatOf(bitsPerPixel, *visual) : AV_PIX_FMT_NONE;
    if (m_pixelFormat == AV_PIX_FMT_NONE)
        throw captureError(QStringLiteral("The screen's pixel format (%1 bits per pixel) is not supported").arg(bitsPerPixel));
    m_bytesPerPixel = bitsPerPixel / 8;

    if (hasExtension(c, &xcb_damage_id)) {
        auto version = x11Reply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (version) {
            m_damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
            m_damage = xcb_generate_id(c);
            xcb_damage_create(c, m_damage, m_window ? m_window : m_x->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        }
    }
    bool xfixes = false;
    if (hasExtension(c, &xcb_xfixes_id)) {
        auto version = x11Reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        xfixes = version != nullptr;
    }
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
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void X11ScreenCapture::run()
{
    using Clock = std::chrono::steady_clock;
    const MediaTime interval = m_configuration.minimumFrameInterval;
    const auto period = std::chrono::nanoseconds(
        interval.timescale > 0 && interval.value > 0 ? interval.value * 1'000'000'000 / interval.timescale : 16'666'667);
    auto next = Clock::now();
    bool dirty = true; // the first frame is always complete
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                return;
        }
        next += period;
        if (next < Clock::now())
            next = Clock::now() + period;
        if (!captureFrame(dirty))
            return;
    }
}

bool X11ScreenCapture::captureFrame(bool& dirty)
{
    try {
        takeEvents(dirty);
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
        auto buffer = freeBuffer();
        if (!buffer)
            return true; // every frame is still held; try again next time
        // Repaired before the grab: a change during the grab is reported again, never lost.
        bool changesKnown = repairDamage();
        uint8_t* pixels = const_cast<uint8_t*>(grab());
        xcb_flush(m_x->get());
        // The cursor's old place shows the screen again, its new one the cursor.
        m_changed.push_back(m_cursorArea);
        m_cursorArea = {};
        if (m_hasXFixes)
            blendCursor(pixels, m_stride);
        m_changed.push_back(m_cursorArea);
        changesKnown = changesKnown && m_changed.size() <= maximumChangedAreas;
        convert(pixels, m_stride, *buffer, changesKnown);
        dirty = false;
        sample->status = FrameStatus::complete;
        sample->pixelBuffer = std::move(buffer);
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
    const int dy = m_window ? 0 : m_source.y;
    for (int i = 0; i < count; ++i)
        m_changed.push_back({ rectangles[i].x - dx, rectangles[i].y - dy, rectangles[i].width, rectangles[i].height });
    return true;
}

void X11ScreenCapture::takeEvents(bool& dirty)
{
    xcb_connection_t* c = m_x->get();
    if (xcb_connection_has_error(c))
        throw captureError(QStringLiteral("The connection to the X display was lost"));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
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
    const bool newShape = image->cursor_serial != m_cursorSerial || m_cursorPixels.empty();
    const bool changed = newShape || image->x != m_cursorX || image->y != m_cursorY;
    m_cursorX = image->x;
    m_cursorY = image->y;
    if (newShape) {
        m_cursorSerial = image->cursor_serial;
        m_cursorWidth = image->width;
        m_cursorHeight = image->height;
        m_cursorHotX = image->xhot;
        m_cursorHotY = image->yhot;
        const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
        m_cursorPixels.assign(pixels, pixels + size_t(m_cursorWidth) * size_t(m_cursorHeight));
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
    m_source.x = origin ? origin->dst_x : 0;
    m_source.y = origin ? origin->dst_y : 0;
    if (m_source.drawable && geometry->width == m_source.width && geometry->height == m_source.height)
        return;
    if (m_source.drawable)
        xcb_free_pixmap(c, m_source.drawable);
    m_source.drawable = xcb_generate_id(c);
    checked(c, xcb_composite_name_window_pixmap_checked(c, m_window, m_source.drawable),
            QStringLiteral("Could not read the window's contents"));
    const bool resized = m_source.width != 0;
    m_picture.reset(); // a new pixmap: its damage so far is not known
    m_source.width = geometry->width;
    m_source.height = geometry->height;
    if (resized)
        allocateImage(m_source.width, m_source.height);
}

void X11ScreenCapture::allocateImage(int width, int height)
{
    releaseImage();
    const int padBytes = m_scanlinePad / 8;
    m_stride = (width * m_bytesPerPixel + padBytes - 1) / padBytes * padBytes;
    m_shmSize = size_t(m_stride) * size_t(height);
    xcb_connection_t* c = m_x->get();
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
        if (image && size_t(xcb_get_image_data_length(image.get())) >= m_shmSize) {
            m_fallbackImage.assign(xcb_get_image_data(image.get()), xcb_get_image_data(image.get()) + m_shmSize);
            return m_fallbackImage.data();
        }
    }
    const int code = error ? error->error_code : CaptureStreamErrors::failed;
    free(error);
    // Typically the area left the screen after a change of resolution.
    throw captureError(QStringLiteral("Could not capture the screen area (X error %1)").arg(code), code);
}

void X11ScreenCapture::blendCursor(uint8_t* pixels, int stride)
{
    if (m_bytesPerPixel != 4 || m_cursorPixels.empty())
        return;
    const int left = m_cursorX - m_cursorHotX - m_source.x;
    const int top = m_cursorY - m_cursorHotY - m_source.y;
    m_cursorArea = { left, top, m_cursorWidth, m_cursorHeight };
    for (int row = 0; row < m_cursorHeight; ++row) {
        const int y = top + row;
        if (y < 0 || y >= m_source.height)
            continue;
        for (int column = 0; column < m_cursorWidth; ++column) {
            const int x = left + column;
            if (x < 0 || x >= m_source.width)
                continue;
            // Premultiplied ARGB over the picture's 32-bit pixel (same channel order on
            // little-endian BGR0, the common case; others blend per channel alike).
            const uint32_t source = m_cursorPixels[size_t(row) * size_t(m_cursorWidth) + size_t(column)];
            const uint32_t alpha = source >> 24;
            if (alpha == 0)
                continue;
            uint8_t* target = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                const uint32_t s = (source >> (8 * channel)) & 0xff;
                target[channel] = uint8_t(std::min<uint32_t>(255, target[channel] * (255 - alpha) / 255 + s));
            }
        }
    }
}

// The pool grows only while every buffer is held, up to the queue depth, so a
// recording that keeps up needs a few buffers and a stall of the encoder is
// absorbed without a new allocation for every frame.
std::shared_ptr<PixelBuffer> X11ScreenCapture::freeBuffer()
{
    for (auto& buffer : m_pool)
        if (buffer.use_count() == 1)
            return buffer;
    if (m_pool.size() >= size_t(std::max(1, m_configuration.queueDepth)))
        return nullptr;
    m_pool.push_back(PixelBuffer::create(PixelFormat::i420VideoRange, std::max(2, m_configuration.width & ~1),
                                         std::max(2, m_configuration.height & ~1)));
    return m_pool.back();
}

void X11ScreenCapture::convert(const uint8_t* pixels, int stride, PixelBuffer& target, bool changesKnown)
{
    // Fit the picture into the target, keeping its shape when asked; the rest is black.
    int width = target.width();
    int height = target.height();
    if (m_configuration.preservesAspectRatio) {
        const double scale = std::min(double(target.width()) / m_source.width, double(target.height()) / m_source.height);
        width = std::max(2, int(std::lround(m_source.width * scale)) & ~1);
        height = std::max(2, int(std::lround(m_source.height * scale)) & ~1);
    } else if (!m_configuration.scalesToFit && m_window) {
        width = std::min(width, m_source.width & ~1);
        height = std::min(height, m_source.height & ~1);
    }
    const int left = ((target.width() - width) / 2) & ~1;
    const int top = ((target.height() - height) / 2) & ~1;
    if (width != target.width() || height != target.height()) {
        std::memset(target.planeData(0), 16, target.planeSize(0));
        std::memset(target.planeData(1), 128, target.planeSize(1));
        std::memset(target.planeData(2), 128, target.planeSize(2));
    }
    const int sourceWidth = m_window && !m_configuration.scalesToFit && !m_configuration.preservesAspectRatio ? width : m_source.width;
    const int sourceHeight = m_window && !m_configuration.scalesToFit && !m_configuration.preservesAspectRatio ? height : m_source.height;
    uint8_t* targetPlanes[3] = { target.planeData(0) + size_t(top) * size_t(target.bytesPerRow(0)) + size_t(left),
                                 target.planeData(1) + size_t(top / 2) * size_t(target.bytesPerRow(1)) + size_t(left / 2),
                                 target.planeData(2) + size_t(top / 2) * size_t(target.bytesPerRow(2)) + size_t(left / 2) };
    const int targetStrides[3] = { target.bytesPerRow(0), target.bytesPerRow(1), target.bytesPerRow(2) };
    if (m_pixelFormat == AV_PIX_FMT_BGR0 && sourceWidth == width && sourceHeight == height) {
        if (width == target.width() && height == target.height()) {
            convertChanges(pixels, stride, width, height, changesKnown);
            for (int plane = 0; plane < 3; ++plane)
                std::memcpy(target.planeData(plane), m_picture->planeData(plane), target.planeSize(plane));
            return;
        }
        BT709Conversion::bgrxToI420(pixels, stride, width, height, targetPlanes[0], targetStrides[0], targetPlanes[1],
                                    targetStrides[1], targetPlanes[2], targetStrides[2]);
        m_picture.reset();
        return;
    }
    m_picture.reset();
    if (!m_scaler || m_scalerWidth != sourceWidth || m_scalerHeight != sourceHeight || m_scalerTargetWidth != width
        || m_scalerTargetHeight != height) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(sourceWidth, sourceHeight, AVPixelFormat(m_pixelFormat), width, height, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler)
            throw captureError(QStringLiteral("Could not convert the screen's pictures"));
        // Full-range RGB in, BT.709 video-range YCbCr out.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_scalerWidth = sourceWidth;
        m_scalerHeight = sourceHeight;
        m_scalerTargetWidth = width;
        m_scalerTargetHeight = height;
    }
    const uint8_t* sourcePlanes[1] = { pixels };
    const int sourceStrides[1] = { stride };
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, sourceHeight, targetPlanes, targetStrides);
}

// Converts into the last picture only what changed since it was made: on a
// still desktop most of every frame is the same as before.
void X11ScreenCapture::convertChanges(const uint8_t* pixels, int stride, int width, int height, bool changesKnown)
{
    if (!m_picture || m_picture->width() != width || m_picture->height() != height) {
        m_picture = PixelBuffer::create(PixelFormat::i420VideoRange, width, height);
        changesKnown = false;
    }
    PixelBuffer& picture = *m_picture;
    const auto convertArea = [&](int x0, int y0, int x1, int y1) {
        BT709Conversion::bgrxToI420(pixels + size_t(y0) * size_t(stride) + size_t(x0) * 4, stride, x1 - x0, y1 - y0,
                                    picture.planeData(0) + size_t(y0) * size_t(picture.bytesPerRow(0)) + size_t(x0),
                                    picture.bytesPerRow(0),
                                    picture.planeData(1) + size_t(y0 / 2) * size_t(picture.bytesPerRow(1)) + size_t(x0 / 2),
                                    picture.bytesPerRow(1),
                                    picture.planeData(2) + size_t(y0 / 2) * size_t(picture.bytesPerRow(2)) + size_t(x0 / 2),
                                    picture.bytesPerRow(2));
    };
    if (!changesKnown) {
        convertArea(0, 0, width, height);
        return;
    }
    // Widened to whole 2 × 2 blocks, which share their chroma.
    for (const Area& area : m_changed) {
        const int x0 = std::clamp(area.x, 0, width) & ~1;
        const int y0 = std::clamp(area.y, 0, height) & ~1;
        const int x1 = (std::clamp(area.x + area.width, 0, width) + 1) & ~1;
        const int y1 = (std::clamp(area.y + area.height, 0, height) + 1) & ~1;
        if (x1 > x0 && y1 > y0)
            convertArea(x0, y0, x1, y1);
    }
}
