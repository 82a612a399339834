#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One 8-bit 4:2:0 picture with interleaved chroma (NV12), video range, BT.709:
// what the screen stream delivers and the movie writers take.
class PixelBuffer {
public:
    // Width and height are even and at least 2.
    PixelBuffer(int width, int height)
        : m_width(width), m_height(height),
          m_luma(static_cast<size_t>(width) * static_cast<size_t>(height)),
          m_chroma(static_cast<size_t>(width) * static_cast<size_t>(height / 2)) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Rows of width bytes, one per line.
    uint8_t* luma() { return m_luma.data(); }
    const uint8_t* luma() const { return m_luma.data(); }
    int lumaStride() const { return m_width; }

    // height/2 rows of width bytes: Cb, Cr pairs.
    uint8_t* chroma() { return m_chroma.data(); }
    const uint8_t* chroma() const { return m_chroma.data(); }
    int chromaStride() const { return m_width; }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_chroma;
};

using PixelBufferPtr = std::shared_ptr<const PixelBuffer>;
