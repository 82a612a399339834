#pragma once

#include <cstdint>

// 32-bit B, G, R, x pixels (the X server's usual 24-bit-depth picture on a
// little-endian machine) to planar 4:2:0 Y'CbCr, ITU-R BT.709, video range, in
// one pass: the encoder's own layout. Each chroma sample is the mean of its
// 2 × 2 pixels (centre-sited). libyuv converts RGB with BT.601 only, and
// libswscale's general path costs several times as much.
namespace BT709Conversion {
// width and height are even and at least 2.
void bgrxToI420(const uint8_t* source, int sourceStride, int width, int height, uint8_t* luma, int lumaStride,
                uint8_t* cb, int cbStride, uint8_t* cr, int crStride);
}
