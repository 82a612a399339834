/*
 * Places a screen picture in an I420 target in one of three ways. A BGRx picture that fills the
 * target unscaled goes through m_picture, where only the changed areas are converted, and is then
 * copied out. One that is unscaled but leaves margins is converted straight into the target, and
 * everything else goes through a cached swscale context. The last two ways drop m_picture, because
 * it would miss their changes.
 */
#include "platform/screen/ScreenConverter.h"

#include "platform/PlatformError.h"
#include "platform/yuv/BT709Conversion.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
AVPixelFormat avFormat(ScreenConverter::Layout layout)
{
    switch (layout) {
    case ScreenConverter::Layout::bgrx:
        return AV_PIX_FMT_BGR0;
    case ScreenConverter::Layout::rgbx:
        return AV_PIX_FMT_RGB0;
    case ScreenConverter::Layout::xrgb:
        return AV_PIX_FMT_0RGB;
    case ScreenConverter::Layout::xbgr:
        return AV_PIX_FMT_0BGR;
    case ScreenConverter::Layout::bgr24:
        return AV_PIX_FMT_BGR24;
    case ScreenConverter::Layout::rgb24:
        return AV_PIX_FMT_RGB24;
    case ScreenConverter::Layout::rgb565:
        return AV_PIX_FMT_RGB565LE;
    case ScreenConverter::Layout::rgb555:
        return AV_PIX_FMT_RGB555LE;
    }
    return AV_PIX_FMT_NONE;
}
}

ScreenConverter::ScreenConverter(Fit fit)
    : m_fit(fit)
{
}

ScreenConverter::~ScreenConverter()
{
    sws_freeContext(m_scaler);
}

void ScreenConverter::convert(const uint8_t* pixels, int stride, int sourceWidth, int sourceHeight, Layout layout,
                              const std::vector<ScreenArea>* changed, PixelBuffer& target)
{
    // Fit the picture into the target, keeping its shape when asked; the rest is black.
    int width = target.width();
    int height = target.height();
    // 1920 × 1080 into 1280 × 1024 gives a scale of 2/3 and a picture of 1280 × 720, with top at
    // 152. Sizes are rounded down to even because each chroma sample covers two pixels each way.
    // When neither branch applies, the picture is stretched over the whole target.
    if (m_fit.preservesAspectRatio) {
        const double scale = std::min(double(target.width()) / sourceWidth, double(target.height()) / sourceHeight);
        width = std::max(2, int(std::lround(sourceWidth * scale)) & ~1);
        height = std::max(2, int(std::lround(sourceHeight * scale)) & ~1);
    } else if (!m_fit.scalesToFit && m_fit.window) {
        width = std::min(width, sourceWidth & ~1);
        height = std::min(height, sourceHeight & ~1);
    }
    // Even offsets keep luma and chroma aligned: a margin of 151 becomes 150, which is exactly 75
    // in the chroma planes.
    const int left = ((target.width() - width) / 2) & ~1;
    const int top = ((target.height() - height) / 2) & ~1;
    if (width != target.width() || height != target.height()) {
        // Luma 16 with chroma 128 is black in video range. The margins must be written each time,
        // as a reused target may still hold an older picture there.
        std::memset(target.planeData(0), 16, target.planeSize(0));
        std::memset(target.planeData(1), 128, target.planeSize(1));
        std::memset(target.planeData(2), 128, target.planeSize(2));
    }
    // A cut window reads only as many source pixels as it shows, starting at the top left corner,
    // so source and drawn sizes match and nothing is scaled.
    const bool cut = m_fit.window && !m_fit.scalesToFit && !m_fit.preservesAspectRatio;
    const int usedWidth = cut ? width : sourceWidth;
    const int usedHeight = cut ? height : sourceHeight;
    uint8_t* targetPlanes[3] = { target.planeData(0) + size_t(top) * size_t(target.bytesPerRow(0)) + size_t(left),
                                 target.planeData(1) + size_t(top / 2) * size_t(target.bytesPerRow(1)) + size_t(left / 2),
                                 target.planeData(2) + size_t(top / 2) * size_t(target.bytesPerRow(2)) + size_t(left / 2) };
    const int targetStrides[3] = { target.bytesPerRow(0), target.bytesPerRow(1), target.bytesPerRow(2) };
    if (layout == Layout::bgrx && usedWidth == width && usedHeight == height) {
        if (width == target.width() && height == target.height()) {
            convertChanges(pixels, stride, width, height, changed);
            // The target may hold any earlier picture, so updating just the changed areas in it
            // would not do. The copy relies on buffers of equal format and size having the same
            // plane layout.
            for (int plane = 0; plane < 3; ++plane)
                std::memcpy(target.planeData(plane), m_picture->planeData(plane), target.planeSize(plane));
            return;
        }
        BT709Conversion::bgrxToI420(pixels, stride, width, height, targetPlanes[0], targetStrides[0], targetPlanes[1],
                                    targetStrides[1], targetPlanes[2], targetStrides[2]);
        // This picture's changes never reached m_picture; kept, it would show stale areas once a
        // later call passes only its own changes.
        m_picture.reset();
        return;
    }
    m_picture.reset();
    const AVPixelFormat format = avFormat(layout);
    // The context is tied to its formats and sizes, so it is made again when one of them differs.
    // After a failed creation m_scaler is null, which makes the next call try again.
    if (!m_scaler || m_scalerLayout != int(format) || m_scalerWidth != usedWidth || m_scalerHeight != usedHeight
        || m_scalerTargetWidth != width || m_scalerTargetHeight != height) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(usedWidth, usedHeight, format, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr);
        if (!m_scaler)
            throw PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::failed,
                                QStringLiteral("Could not convert the screen's pictures"));
        // Full-range RGB in, BT.709 video-range YCbCr out.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 and 0 after the coefficients select full range in and video range out; brightness
        // 0 with contrast and saturation at 1 << 16 (1.0 in 16.16 fixed point) changes nothing
        // else.
        sws_setColorspaceDetails(m_scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_scalerLayout = int(format);
        m_scalerWidth = usedWidth;
        m_scalerHeight = usedHeight;
        m_scalerTargetWidth = width;
        m_scalerTargetHeight = height;
    }
    const uint8_t* sourcePlanes[1] = { pixels };
    const int sourceStrides[1] = { stride };
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, usedHeight, targetPlanes, targetStrides);
}

// Converts into the last picture only what changed since it was made: on a
// still desktop most of every frame is the same as before.
void ScreenConverter::convertChanges(const uint8_t* pixels, int stride, int width, int height,
                                     const std::vector<ScreenArea>* changed)
{
    if (!m_picture || m_picture->width() != width || m_picture->height() != height) {
        m_picture = PixelBuffer::create(PixelFormat::i420VideoRange, width, height);
        // A new picture has no earlier content to build on, so the list of changes is ignored and
        // everything is converted.
        changed = nullptr;
    }
    PixelBuffer& picture = *m_picture;
    // x0 and y0 must be even, or the halved chroma offsets would not match the luma ones.
    const auto convertArea = [&](int x0, int y0, int x1, int y1) {
        BT709Conversion::bgrxToI420(pixels + size_t(y0) * size_t(stride) + size_t(x0) * 4, stride, x1 - x0, y1 - y0,
                                    picture.planeData(0) + size_t(y0) * size_t(picture.bytesPerRow(0)) + size_t(x0),
                                    picture.bytesPerRow(0),
                                    picture.planeData(1) + size_t(y0 / 2) * size_t(picture.bytesPerRow(1)) + size_t(x0 / 2),
                                    picture.bytesPerRow(1),
                                    picture.planeData(2) + size_t(y0 / 2) * size_t(picture.bytesPerRow(2)) + size_t(x0 / 2),
                                    picture.bytesPerRow(2));
    };
    // Null means the changes are unknown; an empty list means there were none, and leaves the
    // picture as it is.
    if (!changed) {
        convertArea(0, 0, width, height);
        return;
    }
    // Widened to whole 2 × 2 blocks, which share their chroma.
    for (const ScreenArea& area : *changed) {
        // x 3 with width 4 covers pixels 3 to 6 and becomes 2 up to 8. An area wholly outside is
        // clamped to nothing and skipped below. With an even picture size, rounding up cannot pass
        // the edge.
        const int x0 = std::clamp(area.x, 0, width) & ~1;
        const int y0 = std::clamp(area.y, 0, height) & ~1;
        const int x1 = (std::clamp(area.x + area.width, 0, width) + 1) & ~1;
        const int y1 = (std::clamp(area.y + area.height, 0, height) + 1) & ~1;
        if (x1 > x0 && y1 > y0)
            convertArea(x0, y0, x1, y1);
    }
}
