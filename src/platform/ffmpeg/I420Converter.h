#pragma once

#include "platform/PixelBuffer.h"

#include <cstdint>

struct SwsContext;

// Turns pixel buffers into the encoder's pictures: 8-bit planar 4:2:0 Y'CbCr
// (I420), ITU-R BT.709, video range. BGRA goes through libswscale (libyuv
// converts RGB with BT.601 only), NV12 and I420 through libyuv. Not
// thread-safe: one per encoder thread.
class I420Converter {
public:
    struct Picture {
        uint8_t* planes[3] {};
        int strides[3] {};
        int width = 0; // even
        int height = 0; // even
    };

    I420Converter() = default;
    ~I420Converter();
    I420Converter(const I420Converter&) = delete;
    I420Converter& operator=(const I420Converter&) = delete;

    static bool canConvert(const PixelBuffer& source);

    // A source larger than the picture is cut at the right and bottom; a
    // smaller one is placed top left on black.
    bool convert(const PixelBuffer& source, const Picture& destination);

private:
    bool convertBGRA(const PixelBuffer& source, const Picture& destination, int width, int height);
    static void squeezeToVideoRange(const Picture& picture, int width, int height);

    SwsContext* m_sws = nullptr;
    int m_swsWidth = 0;
    int m_swsHeight = 0;
};
