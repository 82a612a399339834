#include "platform/x11/X11ScreenCapture.h"

#include "platform/x11/X11Connection.h"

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
    if (m_configuration.showsCursor && hasExtension(c, &xcb_xfixes_id)) {
        auto version = x11Reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        m_hasXFixes = version != nullptr;
    }
    allocateImage(m_source.width, m_source.height);
    grab(); // an area that cannot be read fails the start, not the first frame

    const int depthInFlight = std::max(1, m_configuration.queueDepth);
    for (int i = 0; i < depthInFlight; ++i)
        m_pool.push_back(std::make_shared<PixelBuffer>(std::max(2, m_configuration.width & ~1),
                                                       std::max(2, m_configuration.height & ~1)));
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
        uint8_t* pixels = const_cast<uint8_t*>(grab());
        if (m_damage)
            xcb_damage_subtract(m_x->get(), m_damage, XCB_NONE, XCB_NONE);
        xcb_flush(m_x->get());
        if (m_hasXFixes)
            blendCursor(pixels, m_stride);
        convert(pixels, m_stride, *buffer);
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
    const bool changed = image->x != m_cursorX || image->y != m_cursorY || image->cursor_serial != m_cursorSerial;
    m_cursorX = image->x;
    m_cursorY = image->y;
    m_cursorSerial = image->cursor_serial;
    m_cursorWidth = image->width;
    m_cursorHeight = image->height;
    m_cursorHotX = image->xhot;
    m_cursorHotY = image->yhot;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    m_cursorPixels.assign(pixels, pixels + size_t(m_cursorWidth) * size_t(m_cursorHeight));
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

std::shared_ptr<PixelBuffer> X11ScreenCapture::freeBuffer()
{
    for (auto& buffer : m_pool)
        if (buffer.use_count() == 1)
            return buffer;
    return nullptr;
}

void X11ScreenCapture::convert(const uint8_t* pixels, int stride, PixelBuffer& target)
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
        std::memset(target.luma(), 16, size_t(target.lumaStride()) * size_t(target.height()));
        std::memset(target.chroma(), 128, size_t(target.chromaStride()) * size_t(target.height() / 2));
    }
    const int sourceWidth = m_window && !m_configuration.scalesToFit && !m_configuration.preservesAspectRatio ? width : m_source.width;
    const int sourceHeight = m_window && !m_configuration.scalesToFit && !m_configuration.preservesAspectRatio ? height : m_source.height;
    if (!m_scaler || m_scalerWidth != sourceWidth || m_scalerHeight != sourceHeight || m_scalerTargetWidth != width
        || m_scalerTargetHeight != height) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(sourceWidth, sourceHeight, AVPixelFormat(m_pixelFormat), width, height, AV_PIX_FMT_NV12,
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
    uint8_t* targetPlanes[2] = { target.luma() + size_t(top) * size_t(target.lumaStride()) + size_t(left),
                                 target.chroma() + size_t(top / 2) * size_t(target.chromaStride()) + size_t(left) };
    const int targetStrides[2] = { target.lumaStride(), target.chromaStride() };
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, sourceHeight, targetPlanes, targetStrides);
}
