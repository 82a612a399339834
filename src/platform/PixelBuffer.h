#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Pixel format codes: the four characters packed big-endian into 32 bits,
// the same numbers the capture and writer layers print in messages.
namespace PixelFormat {
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8)
        | uint32_t(uint8_t(d));
}
// Bi-planar 4:2:0 Y'CbCr (NV12), video range: 875704438.
constexpr uint32_t nv12VideoRange = fourCC('4', '2', '0', 'v');
// Bi-planar 4:2:0 Y'CbCr (NV12), full range: 875704422.
constexpr uint32_t nv12FullRange = fourCC('4', '2', '0', 'f');
// 32-bit B, G, R, A bytes in memory order: 1111970369.
constexpr uint32_t bgra = fourCC('B', 'G', 'R', 'A');
// Planar 4:2:0 Y'CbCr (I420: luma, Cb, Cr), video range, the encoder's own
// layout: 2033463856.
constexpr uint32_t i420VideoRange = fourCC('y', '4', '2', '0');
}

// An image in memory, handed between threads by shared ownership
// (PixelBufferPtr, read-only). Whoever hands a buffer on must not write to it
// afterwards; a consumer that needs to change it makes its own buffer.
class PixelBuffer {
public:
    struct PlaneLayout {
        int width = 0; // in the plane's own samples (NV12 chroma: Cb/Cr pairs)
        int height = 0; // rows
        int bytesPerRow = 0; // at least width × bytes per sample
    };

    // The layout of a known format (NV12 either range, I420, BGRA), rows without
    // padding; a buffer of width × height in that format. Null for an unknown
    // format or a size below 1 × 1.
    static std::shared_ptr<PixelBuffer> create(uint32_t format, int width, int height);
    static std::vector<PlaneLayout> standardLayout(uint32_t format, int width, int height);

    // A buffer of any format with the planes given; the memory is zeroed.
    PixelBuffer(uint32_t format, int width, int height, std::vector<PlaneLayout> planes);
    // NV12, video range: what the camera frame converter makes.
    PixelBuffer(int width, int height);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint32_t format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // NV12 has two planes (luma, interleaved chroma), I420 three, BGRA one.
    int planeCount() const { return static_cast<int>(m_planes.size()); }
    bool isPlanar() const { return m_planes.size() > 1; }
    const PlaneLayout& plane(int index) const { return m_planes[static_cast<size_t>(index)]; }
    int planeWidth(int index) const { return plane(index).width; }
    int planeHeight(int index) const { return plane(index).height; }
    int bytesPerRow(int index) const { return plane(index).bytesPerRow; }
    uint8_t* planeData(int index) { return m_storage.data() + m_offsets[static_cast<size_t>(index)]; }
    const uint8_t* planeData(int index) const { return m_storage.data() + m_offsets[static_cast<size_t>(index)]; }
    size_t planeSize(int index) const { return size_t(bytesPerRow(index)) * size_t(planeHeight(index)); }

    // The two planes of an NV12 buffer.
    uint8_t* luma() { return planeData(0); }
    const uint8_t* luma() const { return planeData(0); }
    int lumaStride() const { return bytesPerRow(0); }
    uint8_t* chroma() { return planeData(1); }
    const uint8_t* chroma() const { return planeData(1); }
    int chromaStride() const { return bytesPerRow(1); }

private:
    uint32_t m_format;
    int m_width;
    int m_height;
    std::vector<PlaneLayout> m_planes;
    std::vector<size_t> m_offsets;
    std::vector<uint8_t> m_storage;
};

using PixelBufferPtr = std::shared_ptr<const PixelBuffer>;
