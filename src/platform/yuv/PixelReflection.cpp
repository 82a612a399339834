/*
 * Copies a picture into a second buffer of the same format and size, mirrored on either axis or
 * both. Top-to-bottom mirroring comes from walking the source rows backwards, left-to-right
 * mirroring from the choice of libyuv routine. canReflect() makes the same format and plane tests
 * that reflect() applies to its source.
 */
#include "platform/yuv/PixelReflection.h"

#include <libyuv.h>

#include <cstddef>

namespace {

// The range does not matter here, as samples are moved but never changed.
bool isNV12(uint32_t format)
{
    return format == PixelFormat::nv12VideoRange || format == PixelFormat::nv12FullRange;
}

}

// The two buffers need separate memory: a vertical flip reads from the last row while it writes
// from the first.
bool PixelReflection::reflect(const PixelBuffer& src, PixelBuffer& dst, bool horizontal, bool vertical)
{
    if (dst.format() != src.format() || dst.width() != src.width() || dst.height() != src.height())
        return false;
    const int width = src.width();
    const int height = src.height();
    if (src.format() == PixelFormat::bgra && src.planeCount() == 1 && dst.planeCount() == 1) {
        const uint8_t* from = src.planeData(0);
        int stride = src.bytesPerRow(0);
        if (vertical) {
            // With 4 rows of 100 bytes, reading starts at byte 300 and steps by -100, ending at
            // row 0.
            from += static_cast<ptrdiff_t>(height - 1) * stride;
            stride = -stride;
        }
        if (horizontal)
            return libyuv::ARGBMirror(from, stride, dst.planeData(0), dst.bytesPerRow(0), width, height) == 0;
        return libyuv::ARGBCopy(from, stride, dst.planeData(0), dst.bytesPerRow(0), width, height) == 0;
    }
    if (!isNV12(src.format()) || src.planeCount() != 2 || dst.planeCount() != 2)
        return false;
    for (int plane = 0; plane < 2; ++plane) {
        const int rows = src.planeHeight(plane);
        const uint8_t* from = src.planeData(plane);
        int stride = src.bytesPerRow(plane);
        // Reading the rows bottom up turns the picture upside down.
        if (vertical) {
            from += static_cast<ptrdiff_t>(rows - 1) * stride;
            stride = -stride;
        }
        uint8_t* to = dst.planeData(plane);
        const int toStride = dst.bytesPerRow(plane);
        // The chroma plane's width counts Cb, Cr pairs, so the plain copy below doubles it to get
        // bytes: 960 pairs are 1920 bytes.
        if (plane == 0 && horizontal)
            libyuv::MirrorPlane(from, stride, to, toStride, src.planeWidth(0), rows);
        else if (plane == 0)
            libyuv::CopyPlane(from, stride, to, toStride, src.planeWidth(0), rows);
        else if (horizontal) // Cb, Cr pairs stay together
            libyuv::MirrorUVPlane(from, stride, to, toStride, src.planeWidth(1), rows);
        else
            libyuv::CopyPlane(from, stride, to, toStride, src.planeWidth(1) * 2, rows);
    }
    return true;
}

bool PixelReflection::canReflect(const PixelBuffer& buffer)
{
    return (buffer.format() == PixelFormat::bgra && buffer.planeCount() == 1)
        || (isNV12(buffer.format()) && buffer.planeCount() == 2);
}
