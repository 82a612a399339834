#pragma once

#include "platform/screen/ScreenArea.h"

#include <cstdint>
#include <vector>

// The pointer's picture, drawn into the screen's pictures where the desktop
// hands it out apart from them.
class ScreenCursor {
public:
    // Premultiplied ARGB, one 32-bit value a pixel, width values a row.
    void setShape(int width, int height, int hotspotX, int hotspotY, const uint32_t* pixels);
    bool hasShape() const { return !m_pixels.empty(); }

    // Draws the pointer with its hotspot at (x, y) over a 32-bit picture and
    // returns the area it covers (a part may lie outside the picture).
    ScreenArea blend(uint8_t* pixels, int stride, int width, int height, int x, int y) const;

private:
    std::vector<uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_hotspotX = 0;
    int m_hotspotY = 0;
};
