/*
 * Hands out buffers it also keeps: one whose only owner is the pool counts as free, so a receiver
 * returns it just by dropping its pointer.
 */
#include "platform/screen/ScreenBufferPool.h"

#include <algorithm>

ScreenBufferPool::ScreenBufferPool(int width, int height, int depth)
    : m_width(std::max(2, width & ~1))
    , m_height(std::max(2, height & ~1))
    , m_depth(size_t(std::max(1, depth)))
{
}

std::shared_ptr<PixelBuffer> ScreenBufferPool::take()
{
    for (auto& buffer : m_buffers)
        if (buffer.use_count() == 1)
            return buffer;
    if (m_buffers.size() >= m_depth)
        return nullptr;
    m_buffers.push_back(PixelBuffer::create(PixelFormat::i420VideoRange, m_width, m_height));
    return m_buffers.back();
}
