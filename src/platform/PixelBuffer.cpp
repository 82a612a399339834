/*
 * Works out the planes of the known pixel formats and stores a picture's planes one after another
 * in a single zeroed block. create() turns an empty layout into null, while the constructors take
 * whatever layout they get.
 */
#include "platform/PixelBuffer.h"

std::vector<PixelBuffer::PlaneLayout> PixelBuffer::standardLayout(uint32_t format, int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    switch (format) {
    case PixelFormat::nv12VideoRange:
    case PixelFormat::nv12FullRange: {
        // Rounded up so that an odd edge keeps its chroma: 5 × 3 pixels give 3 × 2 pairs, in rows
        // of 6 bytes.
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        return { { width, height, width }, { chromaWidth, chromaHeight, chromaWidth * 2 } };
    }
    case PixelFormat::i420VideoRange: {
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        return { { width, height, width }, { chromaWidth, chromaHeight, chromaWidth }, { chromaWidth, chromaHeight, chromaWidth } };
    }
    case PixelFormat::bgra:
        return { { width, height, width * 4 } };
    default:
        return {};
    }
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(uint32_t format, int width, int height)
{
    auto layout = standardLayout(format, width, height);
    if (layout.empty())
        return nullptr;
    return std::make_shared<PixelBuffer>(format, width, height, std::move(layout));
}

PixelBuffer::PixelBuffer(uint32_t format, int width, int height, std::vector<PlaneLayout> planes)
    : m_format(format)
    , m_width(width)
    , m_height(height)
    , m_planes(std::move(planes))
{
    size_t total = 0;
    for (const auto& plane : m_planes) {
        // A plane starts where the one before it ends: 4 × 2 in I420 gives offsets 0, 8 and 10,
        // and 12 bytes in total.
        m_offsets.push_back(total);
        total += size_t(plane.bytesPerRow) * size_t(plane.height);
    }
    m_storage.assign(total, 0);
}

PixelBuffer::PixelBuffer(int width, int height)
    : PixelBuffer(PixelFormat::nv12VideoRange, width, height, standardLayout(PixelFormat::nv12VideoRange, width, height))
{
}
