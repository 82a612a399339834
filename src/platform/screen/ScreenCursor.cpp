/*
 * Keeps its own copy of the pointer's pixels and blends them over a picture, skipping those that
 * fall outside it. Until setShape() has given it pixels, or after a shape with a zero or negative
 * side, blend() draws nothing and returns an empty area.
 */
#include "platform/screen/ScreenCursor.h"

#include <algorithm>

void ScreenCursor::setShape(int width, int height, int hotspotX, int hotspotY, const uint32_t* pixels)
{
    m_width = width;
    m_height = height;
    m_hotspotX = hotspotX;
    m_hotspotY = hotspotY;
    m_pixels.assign(pixels, pixels + size_t(std::max(0, width)) * size_t(std::max(0, height)));
}

ScreenArea ScreenCursor::blend(uint8_t* pixels, int stride, int width, int height, int x, int y) const
{
    if (m_pixels.empty())
        return {};
    const int left = x - m_hotspotX;
    const int top = y - m_hotspotY;
    for (int row = 0; row < m_height; ++row) {
        const int py = top + row;
        if (py < 0 || py >= height)
            continue;
        for (int column = 0; column < m_width; ++column) {
            const int px = left + column;
            if (px < 0 || px >= width)
                continue;
            // Premultiplied ARGB over the picture's 32-bit pixel (same channel order on
            // little-endian BGR0, the common case; others blend per channel alike).
            const uint32_t source = m_pixels[size_t(row) * size_t(m_width) + size_t(column)];
            const uint32_t alpha = source >> 24;
            if (alpha == 0)
                continue;
            uint8_t* target = pixels + size_t(py) * size_t(stride) + size_t(px) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                const uint32_t s = (source >> (8 * channel)) & 0xff;
                // The source is already multiplied by its alpha, so only the target is weighted:
                // alpha 128, source 100 over 200 gives 200 * 127 / 255 + 100 = 199. The limit
                // stops a colour larger than its alpha from wrapping round.
                target[channel] = uint8_t(std::min<uint32_t>(255, target[channel] * (255 - alpha) / 255 + s));
            }
        }
    }
    return { left, top, m_width, m_height };
}
