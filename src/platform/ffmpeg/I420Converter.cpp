/*
 * Converts a pixel buffer into the caller's I420 picture, clipped to the picture's size or padded
 * with black. convert() checks the format, paints the black if the source is too small, then takes
 * one of three paths: BGRA through a libswscale context, I420 as a plane copy, NV12 by splitting
 * its interleaved chroma. Full-range NV12 gets a second pass over the pixels just written. The
 * context is the only state kept between calls, and is rebuilt when the clipped size changes.
 */
#include "platform/ffmpeg/I420Converter.h"

extern "C" {
#include <libswscale/swscale.h>
}
#include <libyuv/convert.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

I420Converter::~I420Converter()
{
    sws_freeContext(m_sws);
}

bool I420Converter::canConvert(const PixelBuffer& source)
{
    // The plane count is checked along with the format because convert() reads that many planes
    // without looking again.
    switch (source.format()) {
    case PixelFormat::nv12VideoRange:
    case PixelFormat::nv12FullRange:
        return source.planeCount() == 2;
    case PixelFormat::i420VideoRange:
        return source.planeCount() == 3;
    case PixelFormat::bgra:
        return source.planeCount() == 1;
    default:
        return false;
    }
}

bool I420Converter::convert(const PixelBuffer& source, const Picture& destination)
{
    if (!canConvert(source))
        return false;
    const int width = std::min(source.width(), destination.width);
    const int height = std::min(source.height(), destination.height);
    // Video-range black is luma 16 with chroma 128. The fill comes before the conversion, which
    // then overwrites the top left part.
    if (width < destination.width || height < destination.height) {
        for (int row = 0; row < destination.height; ++row)
            std::memset(destination.planes[0] + ptrdiff_t(row) * destination.strides[0], 16, size_t(destination.width));
        for (int plane = 1; plane <= 2; ++plane)
            for (int row = 0; row < destination.height / 2; ++row)
                std::memset(destination.planes[plane] + ptrdiff_t(row) * destination.strides[plane], 128,
                            size_t(destination.width / 2));
    }
    if (source.format() == PixelFormat::bgra)
        return convertBGRA(source, destination, width, height);
    if (source.format() == PixelFormat::i420VideoRange)
        return libyuv::I420Copy(source.planeData(0), source.bytesPerRow(0), source.planeData(1), source.bytesPerRow(1),
                                source.planeData(2), source.bytesPerRow(2), destination.planes[0],
                                destination.strides[0], destination.planes[1], destination.strides[1],
                                destination.planes[2], destination.strides[2], width, height)
            == 0;
    if (libyuv::NV12ToI420(source.planeData(0), source.bytesPerRow(0), source.planeData(1), source.bytesPerRow(1),
                           destination.planes[0], destination.strides[0], destination.planes[1],
                           destination.strides[1], destination.planes[2], destination.strides[2], width, height)
        != 0)
        return false;
    // Covers only the converted area: the black border is already video range, and squeezing it
    // would lift its luma from 16 to 30.
    if (source.format() == PixelFormat::nv12FullRange)
        squeezeToVideoRange(destination, width, height);
    return true;
}

bool I420Converter::convertBGRA(const PixelBuffer& source, const Picture& destination, int width, int height)
{
    if (!m_sws || m_swsWidth != width || m_swsHeight != height) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                               nullptr, nullptr);
        // A failure leaves m_sws null, so the next call tries again whatever its size.
        if (!m_sws)
            return false;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 marks the source as full range, the 0 the destination as video range. Brightness
        // stays at 0, contrast and saturation at 1.0, which is 1 << 16 in 16.16 fixed point.
        sws_setColorspaceDetails(m_sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_swsWidth = width;
        m_swsHeight = height;
    }
    const uint8_t* sourcePlanes[4] = { source.planeData(0), nullptr, nullptr, nullptr };
    const int sourceStrides[4] = { source.bytesPerRow(0), 0, 0, 0 };
    uint8_t* planes[4] = { destination.planes[0], destination.planes[1], destination.planes[2], nullptr };
    const int strides[4] = { destination.strides[0], destination.strides[1], destination.strides[2], 0 };
    return sws_scale(m_sws, sourcePlanes, sourceStrides, 0, height, planes, strides) == height;
}

// Full range (0-255) to video range (luma 16-235, chroma 16-240), in place.
void I420Converter::squeezeToVideoRange(const Picture& picture, int width, int height)
{
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 2> t {};
        for (int v = 0; v < 256; ++v) {
            // Adding 127 rounds to the nearest: 255 gives 16 + 55972 / 255 = 235.
            t[0][size_t(v)] = uint8_t(16 + (v * 219 + 127) / 255);
            // Scaled around the neutral 128, which maps to itself: 0 gives 128 - 112 = 16, 255
            // gives 128 + 112 = 240.
            t[1][size_t(v)] = uint8_t(128 + int(std::lround((v - 128) * 224.0 / 255.0)));
        }
        return t;
    }();
    // Rounded up so that the last chroma sample of an odd size is included: a width of 5 has 3.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    for (int plane = 0; plane < 3; ++plane) {
        const auto& table = tables[plane == 0 ? 0 : 1];
        const int w = plane == 0 ? width : chromaWidth;
        const int h = plane == 0 ? height : chromaHeight;
        for (int row = 0; row < h; ++row) {
            uint8_t* p = picture.planes[plane] + ptrdiff_t(row) * picture.strides[plane];
            for (int x = 0; x < w; ++x)
                p[x] = table[p[x]];
        }
    }
}
